"use strict";
// Realistic tasks with Chinese titles and notes, the same on every run. Self-contained, so the
// WebKit probe can send its source into the page.
function tasks(count, from = 0) {
  let seed = 7 + from;
  const rand = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
  const pick = (list) => list[rand(list.length)];
  const TITLES = ["给客户发季度报告并确认回款时间", "体检，记得空腹", "复盘 Q3 数据并整理结论", "读《三体》第十二章",
    "准备周会 PPT：预算与人员安排", "和小王讨论新版本的交互细节", "去银行办理信用卡", "给妈妈打电话问候"];
  const NOTES = ["", "", "带上身份证和上次的报告", "第一步整理数据，第二步写结论，第三步发给组长确认。\n注意：周五之前完成",
    "地址：上海市浦东新区世纪大道 100 号 12 楼，联系人张经理"];
  const out = [];
  for (let i = from; i < from + count; i++) {
    const t = {
      id: (1700000000000 + i * 997).toString(36) + "abcd", title: pick(TITLES) + " #" + i, done: rand(3) === 0,
      date: `2026-0${1 + rand(9)}-1${rand(10)}`, time: rand(2) ? `1${rand(10)}:${rand(6)}0` : "",
      tag: pick(["", "工作", "生活"]), note: pick(NOTES), created: 1700000000000 + i * 60000,
    };
    if (rand(4) === 0) t.q = 1 + rand(4);
    if (rand(8) === 0) t.repeat = { interval: 1, unit: "week", mode: "weekday", weekdays: [1, 3] };
    if (rand(10) === 0) t.subtasks = [{ id: "s1", title: "子任务一", done: false }, { id: "s2", title: "子任务二", done: true }];
    out.push(t);
  }
  return out;
}

module.exports = { tasks };
