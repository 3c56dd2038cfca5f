(function () {
  "use strict";
  // The grade dialog ("选择学级"): school stage and year, and an optional own name for the table.
  // Confirming also starts the term this week when none is set, so week numbers appear at once.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const A = () => window.QM_ACTIONS;
  const T = () => window.QM_COURSE_TERM;
  const R = () => window.QM_COURSE_GRADES;
  const NAME_MAX = 20;

  function bodyHtml(draft, levels, startDate) {
    const ui = U();
    const level = R().levelOf(levels, draft.grade);
    const src = level && level.image ? ui.resolveAssetUrl(level.image) : null;
    const years = Array.from({ length: level ? level.years : 1 }, (_, i) => i + 1);
    return html`<div class="course-grade-top">
        <div class="course-grade-pic">${src ? html`<img src="${src}" alt="">` : ui.icon("school", 40)}</div>
        <div><div class="field-hint">您当前的学级</div><div class="course-grade-preview">${R().preview(draft, levels, startDate)}</div></div>
      </div>
      <div class="course-grade-cols">
        <div class="course-plist" role="group" aria-label="学级">${levels.map((l) =>
          html`<button type="button" class="course-prow${l.key === draft.grade ? " on" : ""}" data-level="${l.key}" aria-pressed="${l.key === draft.grade}">${l.label}</button>`)}</div>
        <div class="course-plist" role="group" aria-label="年级">${years.map((y) =>
          html`<button type="button" class="course-prow${y === draft.gradeYear ? " on" : ""}" data-year="${y}" aria-pressed="${y === draft.gradeYear}">${y}年级</button>`)}</div>
      </div>
      <button type="button" class="btn btn-block course-grade-name" data-g="name" title="${draft.tableName}">${
        draft.tableName ? `课程表名称：${draft.tableName}` : "自定义课程表名称"}</button>`;
  }

  /** open(ctx) → dialog handle. ctx: table(), levels(), today(). */
  function open(ctx) {
    const ui = U();
    const levels = ctx.levels();
    const startDate = ctx.table().startDate;
    let draft = R().draftFrom(ctx.table(), levels);
    let node = null;
    const paint = (focus) => {
      node.querySelector(".course-grade").innerHTML = bodyHtml(draft, levels, startDate);
      const target = focus && node.querySelector(focus);
      if (target) target.focus();
    };
    return ui.openModal({
      title: "选择学级",
      okLabel: "确认",
      cls: "course-grade-dialog",
      bodyHtml: html`<div class="course-grade"></div>`,
      onReady(el) {
        node = el;
        paint();
        el.addEventListener("click", async (e) => {
          const level = e.target.closest("[data-level]");
          const year = e.target.closest("[data-year]");
          if (level) {
            draft = R().withLevel(draft, levels, level.dataset.level);
            paint(`[data-level="${level.dataset.level}"]`);
          } else if (year) {
            draft = { ...draft, gradeYear: Number(year.dataset.year) };
            paint(`[data-year="${year.dataset.year}"]`);
          } else if (e.target.closest("[data-g='name']")) {
            const text = await window.QM_PROMPT.text({
              title: "课程表名称", value: draft.tableName, maxLength: NAME_MAX, placeholder: "例如：我的课表",
            });
            if (text === null || !node.isConnected) return;
            draft = { ...draft, tableName: text.trim().slice(0, NAME_MAX) };
            paint("[data-g='name']");
          }
        });
      },
      onOk() {
        A().setCourseConfig({ grade: draft.grade, gradeYear: draft.gradeYear, tableName: draft.tableName });
        if (!T().termStart(A().courseTable())) {
          A().setCourseTerm({ startDate: ui.fmtDate(T().mondayOf(ctx.today())) });
        }
        ui.toast("已设置学级");
        return true;
      },
    });
  }

  window.QM_COURSE_GRADE = { open };
})();
