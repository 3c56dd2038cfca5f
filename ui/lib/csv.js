(function () {
  "use strict";
  // CSV text for spreadsheets: a byte-order mark (so spreadsheet programs read the text as UTF-8),
  // every cell in double quotes with inner quotes doubled, cells separated by commas, rows by
  // CR LF with no line break after the last. A text cell that a spreadsheet would evaluate as a
  // formula (it begins with "=", "+", "-", "@", a tab or a carriage return) gets a leading
  // apostrophe, so an exported title can never run as a formula; numbers stay numbers.

  const BOM = "\uFEFF";
  const FORMULA_START = /^[=+\-@\t\r]/;

  /** One cell: null and undefined are empty; a finite number is written as it is. */
  function cell(value) {
    let text;
    if (value === null || value === undefined) text = "";
    else if (typeof value === "number" && Number.isFinite(value)) text = String(value);
    else {
      text = String(value);
      if (FORMULA_START.test(text)) text = "'" + text;
    }
    return '"' + text.replace(/"/g, '""') + '"';
  }

  /** rows: a list of lists of cell values → the whole file's text. */
  function text(rows) {
    const list = Array.isArray(rows) ? rows : [];
    return BOM + list.map((row) => (Array.isArray(row) ? row : []).map(cell).join(",")).join("\r\n");
  }

  window.QM_CSV = { cell, text, BOM };
})();
