(function () {
  "use strict";
  // The new-journey dialog: name, description and three single-choice groups (icon, category,
  // colour). Validation and the patch come from QM_THEMELINE_RULES.journeyPatch.

  const html = (...a) => window.QM_UI.html(...a);

  /**
   * A single-choice group of toggle buttons. `named(v)` gives a button without text its tooltip
   * and its spoken name: [title, label].
   */
  function choices(group, label, values, chosen, draw, named) {
    return html`<div class="field"><span class="field-label" id="tl-l-${group}">${label}</span>
      <div class="tl-choices tl-choices-${group}" role="group" aria-labelledby="tl-l-${group}">${values.map((v) => html`<button type="button"
        class="tl-choice${v === chosen ? " on" : ""}" data-group="${group}" data-value="${v}"
        ${named ? html`title="${named(v)[0]}" aria-label="${named(v)[1]}"` : ""}
        aria-pressed="${v === chosen ? "true" : "false"}">${draw(v)}</button>`)}</div></div>`;
  }

  function form(R) {
    const U = window.QM_UI;
    return html`<label class="field"><span class="field-label">旅程名称</span>
        <input class="input tl-f-name" maxlength="${R.NAME_MAX}" placeholder="旅程名称，如「栖木待办 0→1」"></label>
      <label class="field"><span class="field-label">旅程描述</span>
        <textarea class="textarea tl-f-desc" rows="2" maxlength="${R.DESCRIPTION_MAX}" placeholder="旅程描述（可选）"></textarea></label>
      ${choices("icon", "图标", R.ICONS, R.ICONS[0], (v) => U.icon(U.iconForEmoji(v), 20), (v) => ["图标", "图标 " + v])}
      ${choices("category", "分类", R.CATEGORIES, R.CATEGORIES[0], (v) => v)}
      ${choices("color", "主题色", R.COLORS, R.COLORS[0], (v) => html`<span class="tl-swatch" style="background:${v}"></span>`, (v) => [v, v])}`;
  }

  /** Opens the dialog; a confirmed journey is added through the write action. */
  function open() {
    const R = window.QM_THEMELINE_RULES;
    const U = window.QM_UI;
    const picked = { icon: R.ICONS[0], category: R.CATEGORIES[0], color: R.COLORS[0] };
    return U.openModal({
      title: "开启新旅程",
      width: "480px",
      okLabel: "开启旅程",
      cls: "tl-dialog",
      bodyHtml: form(R),
      onReady(el) {
        el.addEventListener("click", (e) => {
          const b = e.target.closest("[data-group]");
          if (!b) return;
          picked[b.dataset.group] = b.dataset.value;
          el.querySelectorAll(`[data-group="${b.dataset.group}"]`).forEach((x) => {
            const on = x === b;
            x.classList.toggle("on", on);
            x.setAttribute("aria-pressed", on ? "true" : "false");
          });
        });
      },
      onOk(el) {
        const res = R.journeyPatch({
          name: el.querySelector(".tl-f-name").value,
          description: el.querySelector(".tl-f-desc").value,
          ...picked,
        });
        if (!res.ok) {
          U.toast(res.error);
          el.querySelector(".tl-f-name").focus();
          return false;
        }
        window.QM_ACTIONS.addThemeLine(res.patch);
        return true;
      },
    });
  }

  window.QM_THEMELINE_DIALOG = { open };
})();
