"use strict";
// The statutory-holiday table against the State Council's notices for 2025 (国办发明电〔2024〕12号)
// and 2026 (published 4 November 2025), and the "休" / "班" marks the calendar draws from it.
const test = require("node:test");
const assert = require("node:assert");
const { createPage } = require("./harness");

const page = createPage({ scripts: ["lib/lunar.js", "kit/icons.js", "kit/ui/"] });
test.after(() => page.close());
const W = page.window;

// [first, last, name] of each break, then the make-up working days, as the notices list them.
const NOTICES = {
  2025: {
    off: [
      ["01-01", "01-01", "元旦"], ["01-28", "02-04", "春节"], ["04-04", "04-06", "清明"], ["05-01", "05-05", "劳动"],
      ["05-31", "06-02", "端午"], ["10-01", "10-05", "国庆"], ["10-06", "10-06", "中秋"], ["10-07", "10-08", "国庆"],
    ],
    work: ["01-26", "02-08", "04-27", "09-28", "10-11"],
  },
  2026: {
    off: [
      ["01-01", "01-03", "元旦"], ["02-15", "02-23", "春节"], ["04-04", "04-06", "清明"], ["05-01", "05-05", "劳动"],
      ["06-19", "06-21", "端午"], ["09-25", "09-27", "中秋"], ["10-01", "10-07", "国庆"],
    ],
    work: ["01-04", "02-14", "02-28", "05-09", "09-20", "10-10"],
  },
};

function expected(year) {
  const out = {};
  const key = (d) => `${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  for (const [first, last, t] of NOTICES[year].off) {
    const end = new Date(`${year}-${last}T00:00`);
    for (let d = new Date(`${year}-${first}T00:00`); d <= end; d.setDate(d.getDate() + 1)) out[key(d)] = { t, k: "休" };
  }
  for (const day of NOTICES[year].work) out[day] = { t: "班", k: "班" };
  return out;
}

test("the holiday tables of 2025 and 2026 are the notices' days, nothing more", () => {
  for (const year of [2025, 2026]) {
    assert.deepEqual(JSON.parse(JSON.stringify(W.QM_LUNAR.HOLIDAYS[year])), expected(year), String(year));
  }
});

test("rest marks of the calendar cells", () => {
  const rows = [
    ["2025-09-28", "班"], ["2025-10-11", "班"], ["2026-02-14", "班"], ["2026-10-07", "休"],
    ["2025-10-06", "休"], ["2026-10-08", null], ["2027-01-01", null],
  ];
  for (const [day, mark] of rows) assert.equal(W.QM_UI.restMark(W.QM_UI.parseDate(day)), mark, day);
});
