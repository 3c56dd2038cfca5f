(function () {
  "use strict";
  // The two dialogs of the check-in view: the success dialog after a check-in (a note and one
  // photo for the day) and the new-goal dialog (name, icon, target days).

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const RULES = () => window.QM_CHECKIN_RULES;
  const ICONS = () => window.QM_CHECKIN_ICONS;
  const UPLOAD_PATH = "/upload/checkin-photo";

  function findGoal(id) {
    const goals = window.QM_STORE.field("goals");
    return (Array.isArray(goals) ? goals : []).find((g) => g && typeof g === "object" && String(g.id) === String(id)) || null;
  }

  // ---- success dialog ----

  function slotMarkup(s) {
    const ui = U();
    if (s.uploading) {
      return html`<div class="ck-slot busy" role="status" title="上传中…" aria-label="上传中…"><span class="ck-spinner"></span></div>`;
    }
    if (!s.image) {
      return html`<button type="button" class="ck-slot empty" data-slot="pick" title="添加照片" aria-label="添加照片">${ui.icon("plus", 22)}</button>`;
    }
    const url = ui.resolveAssetUrl(s.image) || "";
    return html`<div class="ck-slot filled">
      <button type="button" class="ck-thumb" data-slot="pick" title="更换照片" aria-label="更换照片"><img src="${url}" alt="打卡照片"></button>
      <button type="button" class="ck-remove" data-slot="remove" title="移除图片" aria-label="移除图片">${ui.icon("close", 12)}</button>
    </div>`;
  }

  /**
   * The dialog after a successful check-in of `goalId` on `date`. Nothing is written unless the
   * note or the photo changed and "完成" is pressed — with one exception: an upload that replaced
   * the day's stored photo has made the server discard that photo, so the new one is kept even
   * when the dialog is closed another way (the log would otherwise point at a deleted file).
   */
  function success(goalId, date) {
    const ui = U();
    const initial = RULES().logFor(findGoal(goalId), date);
    const s = { image: initial.image, uploading: false, closed: false, storedReplaced: false };
    let node = null;
    const shell = window.QM_SHELL;
    if (shell && typeof shell.refreshUserPoints === "function") shell.refreshUserPoints();

    const paintSlot = () => {
      if (!node) return;
      const box = node.querySelector(".ck-slot-box");
      const hadFocus = box.contains(document.activeElement);
      box.innerHTML = slotMarkup(s);
      if (hadFocus) (box.querySelector("button") || node.querySelector(".ck-note")).focus();
    };
    const keepReplacement = () => {
      if (s.storedReplaced && s.image !== initial.image) window.QM_ACTIONS.saveCheckinLog(goalId, date, null, s.image);
    };

    async function upload(file) {
      const cloud = window.QM_CLOUD;
      let error = "";
      if (!cloud || !cloud.isConfigured()) error = "还没连接服务端";
      else {
        s.uploading = true;
        paintSlot();
        try {
          const jpeg = await window.QM_CHECKIN_PHOTO.toJpeg(file);
          if (!jpeg.ok) error = jpeg.error;
          else {
            const old = s.image;
            const res = await cloud.uploadImage(UPLOAD_PATH, jpeg.blob, "image/jpeg", old || undefined);
            if (res && res.ok) {
              s.image = res.path;
              if (old && old === initial.image) s.storedReplaced = true;
            } else error = (res && res.error) || "上传失败";
          }
        } catch (e) {
          console.warn("[checkin] photo upload", e);
          error = "上传失败";
        }
        s.uploading = false;
      }
      if (s.closed) keepReplacement();
      else paintSlot();
      if (error) ui.toast("图片没能上传：" + error);
    }

    ui.openModal({
      title: "",
      hideFoot: true,
      width: "400px",
      cls: "ck-success",
      bodyHtml: html`<div class="ck-success-body">
        <div class="ck-badge">${ui.icon("thumbUp", 30)}</div>
        <h3 class="ck-success-title">打卡成功</h3>
        <p class="ck-success-date">打卡日期：${RULES().dayTitle(date)}</p>
        <textarea class="textarea ck-note" maxlength="${RULES().NOTE_MAX}" placeholder="记录下今天的心情吧~"
          aria-label="今天的心情">${initial.note}</textarea>
        <div class="ck-slot-box"></div>
        <input type="file" class="ck-file" accept="image/png,image/jpeg,image/webp" hidden>
        <button type="button" class="btn btn-primary btn-block" data-act="ok">完成</button>
      </div>`,
      onReady(el) {
        node = el;
        el.setAttribute("aria-label", "打卡成功");
        paintSlot();
        const input = el.querySelector(".ck-file");
        el.addEventListener("click", (e) => {
          const slot = e.target.closest("[data-slot]");
          if (!slot || s.uploading) return;
          if (slot.dataset.slot === "pick") input.click();
          else {
            s.image = "";
            paintSlot();
          }
        });
        input.addEventListener("change", () => {
          const file = input.files && input.files[0];
          input.value = ""; // the same file can be chosen again
          if (file && !s.uploading) upload(file);
        });
      },
      onOk(el) {
        s.closed = true;
        const patch = RULES().logPatch(initial, { note: el.querySelector(".ck-note").value, image: s.image });
        if (patch) window.QM_ACTIONS.saveCheckinLog(goalId, date, patch.note, patch.image);
        return true;
      },
      onCancel() {
        s.closed = true;
        if (!s.uploading) keepReplacement();
      },
    });
  }

  // ---- new goal ----

  function newGoal() {
    const ui = U();
    const R = RULES();
    const icons = ICONS().list();
    let chosen = 0;
    const items = icons.map((icon, i) => html`<button type="button" class="ck-icon-opt${i === 0 ? " on" : ""}" role="radio"
      aria-checked="${String(i === 0)}" tabindex="${i === 0 ? 0 : -1}" data-index="${i}" title="${icon.name}">
      <span class="ck-icon-pic">${ICONS().markup(icon.emoji, 24)}</span><span class="ck-icon-name">${icon.name}</span></button>`);

    const select = (grid, i) => {
      chosen = i;
      grid.querySelectorAll(".ck-icon-opt").forEach((b, n) => {
        b.classList.toggle("on", n === i);
        b.setAttribute("aria-checked", String(n === i));
        b.tabIndex = n === i ? 0 : -1;
      });
    };

    ui.openModal({
      title: "新建打卡目标",
      width: "460px",
      okLabel: "创建",
      cls: "ck-new",
      bodyHtml: html`<label class="field"><span class="field-label">目标名称</span>
          <input class="input ck-new-name" type="text" maxlength="${R.NAME_MAX}" placeholder="目标名称，如「早起 6:30」"></label>
        <div class="field"><span class="field-label" id="ck-icons-label">图标</span>
          <div class="ck-icons" role="radiogroup" aria-labelledby="ck-icons-label">${items}</div></div>
        <label class="field"><span class="field-label">目标天数</span>
          <span class="ck-days"><input class="ck-days-range" type="range" min="${R.TARGET.min}" max="${R.TARGET.max}" step="1"
            value="${R.TARGET.initial}"><output class="ck-days-value">${R.TARGET.initial} 天</output></span></label>`,
      onReady(el) {
        const grid = el.querySelector(".ck-icons");
        // A catalogue picture that does not load is hidden; the item keeps its name.
        el.addEventListener("error", (e) => ICONS().onError(e, { hide: true }), true);
        grid.addEventListener("click", (e) => {
          const opt = e.target.closest(".ck-icon-opt");
          if (opt) select(grid, Number(opt.dataset.index));
        });
        grid.addEventListener("keydown", (e) => {
          const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
          if (!step) return;
          e.preventDefault();
          const next = (chosen + step + icons.length) % icons.length;
          select(grid, next);
          grid.querySelectorAll(".ck-icon-opt")[next].focus();
        });
        const range = el.querySelector(".ck-days-range");
        range.addEventListener("input", () => {
          el.querySelector(".ck-days-value").textContent = `${range.value} 天`;
        });
      },
      onOk(el) {
        const name = el.querySelector(".ck-new-name");
        const r = R.newGoal(name.value, icons[chosen].emoji, el.querySelector(".ck-days-range").value);
        if (r.error) {
          ui.toast(r.error);
          name.focus();
          return false;
        }
        window.QM_ACTIONS.addGoal(r.patch);
        return true;
      },
    });
  }

  window.QM_CHECKIN_DIALOGS = Object.freeze({ success, newGoal, findGoal });
})();
