(function () {
  "use strict";
  // The settings dialog ("课程表设置") and its management sheet. The rows follow the store while
  // the dialog is open, so a change made in a sheet (or by a sync) shows at once.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const A = () => window.QM_ACTIONS;
  const T = () => window.QM_COURSE_TERM;
  const R = () => window.QM_COURSE_GRADES;
  const Q = () => window.QM_PROMPT;
  const NAME_MAX = 20;

  const range = (n, unit) => Array.from({ length: n }, (_, i) => ({ key: i + 1, label: `${i + 1}${unit}` }));

  function rowsHtml(ctx) {
    const table = ctx.table();
    const ui = U();
    const row = (key, label, value) => html`<button type="button" class="course-set-row" data-row="${key}">
      <span class="course-set-k">${label}</span><span class="course-set-v" title="${value}">${value}</span>${ui.icon("chevronRight", 14)}</button>`;
    return html`
      ${row("name", "课程表名称", R().shownTableName(table, ctx.levels()))}
      ${row("start", "开学日期", T().startDateText(table))}
      ${row("weeks", "学期周期", `${table.totalWeeks}周`)}
      ${row("periods", "每日上课节数", `${table.periodsPerDay}节`)}
      ${row("lessons", "上课时间", window.QM_COURSE_PERIODS.summary(ctx.lessons()))}
      <label class="course-set-row" data-row="skip"><span class="course-set-k">跳过节假日</span>
        <span class="switch"><input type="checkbox" role="switch" data-row="skip-input" ${table.skipHolidays ? html`checked` : ""}><span class="switch-track"></span></span></label>
      ${row("manage", "课程表管理", "1个课表")}`;
  }

  async function editName(ctx) {
    const text = await Q().text({
      title: "课程表名称", value: R().shownTableName(ctx.table(), ctx.levels()), maxLength: NAME_MAX,
    });
    if (text !== null) A().setCourseConfig({ tableName: text.trim().slice(0, NAME_MAX) });
  }

  async function editStart(ctx) {
    const day = await Q().date({ title: "开学日期", value: ctx.table().startDate, clearLabel: "清除开学日期" });
    if (day === null) return;
    // A term starts on a Monday: any chosen day moves back to the Monday of its week.
    const startDate = day ? U().fmtDate(T().mondayOf(U().parseDate(day))) : "";
    A().setCourseTerm({ startDate });
  }

  async function pickNumber(title, count, unit, current, write) {
    const items = range(count, unit).map((it) => ({ ...it, active: it.key === current }));
    const n = await Q().choose({ title, items });
    if (n !== null) write(n);
  }

  async function manage(ctx, closeSettings) {
    const act = await Q().choose({
      title: "课程表管理",
      intro: R().shownTableName(ctx.table(), ctx.levels()),
      items: [{ key: "grade", label: "修改学级" }, { key: "clear", label: "清空全部课程", danger: true }],
    });
    if (act === "grade") {
      closeSettings();
      ctx.openGrade();
    } else if (act === "clear") {
      const ok = await U().confirm({
        title: "清空全部课程", body: "确定清空这张课表里的全部课程吗？学级与学期设置会保留。", okLabel: "清空", danger: true,
      });
      if (!ok) return;
      A().clearCourses();
      U().toast("已清空全部课程");
    }
  }

  /**
   * open(ctx) → dialog handle. ctx: table(), levels(), lessons(), editLessons(done), openGrade(),
   * scope (the mount's: leaving the module closes the dialog).
   */
  function open(ctx) {
    const scope = ctx.scope.child("course-settings");
    let node = null;
    const paint = () => {
      if (!node || !node.isConnected) return;
      const focused = node.contains(document.activeElement) ? document.activeElement.dataset.row : "";
      node.querySelector(".course-set").innerHTML = rowsHtml(ctx);
      const again = focused && node.querySelector(`[data-row="${focused}"]`);
      if (again) again.focus();
    };
    const close = () => scope.dispose();
    return U().openModal({
      title: "课程表设置",
      hideFoot: true,
      cls: "course-settings",
      bodyHtml: html`<div class="course-set"></div>`,
      onReady(el, closeDialog) {
        node = el;
        scope.own(closeDialog);
        scope.own(window.QM_STORE.subscribe(paint));
        paint();
        el.addEventListener("click", (e) => {
          const row = e.target.closest("button[data-row]");
          if (!row) return undefined;
          const t = ctx.table();
          switch (row.dataset.row) {
            case "name": return editName(ctx);
            case "start": return editStart(ctx);
            case "weeks": return pickNumber("学期周期", 40, "周", t.totalWeeks, (totalWeeks) => A().setCourseTerm({ totalWeeks }));
            case "periods": return pickNumber("每日上课节数", 20, "节", t.periodsPerDay, (periodsPerDay) => A().setCourseConfig({ periodsPerDay }));
            case "lessons": return ctx.editLessons(paint);
            case "manage": return manage(ctx, close);
            default: return undefined;
          }
        });
        el.addEventListener("change", (e) => {
          if (e.target.dataset.row === "skip-input") A().setCourseConfig({ skipHolidays: e.target.checked });
        });
        const first = el.querySelector("[data-row]");
        if (first) first.focus();
      },
      onCancel: close,
    });
  }

  window.QM_COURSE_SETTINGS = { open };
})();
