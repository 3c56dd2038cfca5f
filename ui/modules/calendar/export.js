/* Rows of the calendar's export: every day item of the days on screen, filtered as drawn. */
(function () {
  "use strict";

  const HEADER = Object.freeze(["日期", "时刻", "标题", "标签", "状态"]);

  /** Header plus one row per day item, days in order; `itemsOf(day)` gives a day's items. */
  function rows(days, itemsOf) {
    const U = window.QM_UI;
    const Axis = window.QM_CAL_AXIS;
    const out = [HEADER.slice()];
    for (const date of days) {
      const day = U.fmtDate(date);
      for (const e of itemsOf(day)) {
        out.push([day, e.start === null ? "" : Axis.clockText(e.start), e.title, e.tag, e.done ? "已完成" : "未完成"]);
      }
    }
    return out;
  }

  function fileName(today) {
    return "qimu-calendar-" + window.QM_UI.fmtDate(today) + ".csv";
  }

  window.QM_CAL_EXPORT = Object.freeze({ HEADER, rows, fileName });
})();
