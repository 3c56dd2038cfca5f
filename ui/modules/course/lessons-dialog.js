(function () {
  "use strict";
  // The lesson-time editor ("上课时间段"): one row per period with its start and end, rows added
  // and removed, the built-in table put back. Invalid rows are marked as they are typed; saving
  // is refused while any is left. The rules are QM_COURSE_PERIODS'.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const P = () => window.QM_COURSE_PERIODS;

  function rowHtml(row, i, count, bad) {
    const n = i + 1;
    const invalid = bad.includes(n);
    return html`<div class="course-lrow${invalid ? " bad" : ""}" data-row="${i}">
      <span class="course-lrow-n">第 ${n} 节</span>
      <input class="input course-ltime" type="text" inputmode="numeric" maxlength="5" placeholder="08:00" data-end="0" value="${row.start}" aria-label="第 ${n} 节开始时间" aria-invalid="${invalid}">
      <span class="course-lrow-to">至</span>
      <input class="input course-ltime" type="text" inputmode="numeric" maxlength="5" placeholder="08:45" data-end="1" value="${row.end}" aria-label="第 ${n} 节结束时间" aria-invalid="${invalid}">
      ${count > 1 ? html`<button type="button" class="icon-btn" data-l="remove" title="删除第 ${n} 节" aria-label="删除第 ${n} 节">${U().icon("minusCircle", 16)}</button>` : ""}
    </div>`;
  }

  /** open({ rows, saved(rows) }) → dialog handle. */
  function open(ctx) {
    const ui = U();
    let rows = ctx.rows.map((r) => ({ ...r }));
    let node = null;

    const mark = () => {
      const bad = P().invalidRows(rows);
      node.querySelectorAll(".course-lrow").forEach((el, i) => {
        const invalid = bad.includes(i + 1);
        el.classList.toggle("bad", invalid);
        el.querySelectorAll("input").forEach((input) => input.setAttribute("aria-invalid", String(invalid)));
      });
      node.querySelector(".course-lcheck").textContent = P().validationLine(rows);
    };
    const paint = (focus) => {
      const bad = P().invalidRows(rows);
      node.querySelector(".course-lrows").innerHTML = html`${rows.map((r, i) => rowHtml(r, i, rows.length, bad))}`;
      mark();
      const target = focus && node.querySelector(focus);
      if (target) target.focus();
    };

    return ui.openModal({
      title: "上课时间段",
      okLabel: "保存",
      width: "480px",
      cls: "course-lessons",
      bodyHtml: html`<p class="field-hint">点时间即可修改；也可以自己加减节次（第 N 节＝几点上，课表左侧时间轴按这张表算）</p>
        <div class="course-lrows"></div>
        <p class="course-lcheck" role="status"></p>
        <div class="course-lactions">
          <button type="button" class="btn btn-sm" data-l="add">${ui.icon("plus", 14)}添加一节</button>
          <button type="button" class="btn btn-sm btn-ghost" data-l="defaults">${ui.icon("refresh", 14)}恢复默认</button>
        </div>`,
      onReady(el) {
        node = el;
        paint();
        el.addEventListener("input", (e) => {
          const input = e.target.closest(".course-ltime");
          if (!input) return;
          const i = Number(input.closest("[data-row]").dataset.row);
          const key = input.dataset.end === "1" ? "end" : "start";
          rows = rows.map((r, j) => (j === i ? { ...r, [key]: P().fieldValue(input.value) } : r));
          mark();
        });
        el.addEventListener("click", (e) => {
          const act = e.target.closest("[data-l]");
          if (!act) return;
          if (act.dataset.l === "remove") {
            const i = Number(act.closest("[data-row]").dataset.row);
            rows = P().removeRow(rows, i);
            paint(`[data-row="${Math.min(i, rows.length - 1)}"] input`);
          } else if (act.dataset.l === "add") {
            const added = P().addRow(rows);
            if (!added.ok) return ui.toast(added.error);
            rows = added.rows;
            paint(`[data-row="${rows.length - 1}"] input`);
          } else if (act.dataset.l === "defaults") {
            rows = P().defaults();
            paint("[data-l='defaults']");
          }
          return undefined;
        });
      },
      onOk() {
        if (P().invalidRows(rows).length) {
          mark();
          const first = node.querySelector(".course-lrow.bad input");
          if (first) first.focus();
          return false;
        }
        const stored = P().save(rows);
        if (!stored.ok) {
          ui.toast(stored.error);
          return false;
        }
        ctx.saved(P().load());
        ui.toast("作息已保存");
        return true;
      },
    });
  }

  window.QM_COURSE_LESSONS = { open };
})();
