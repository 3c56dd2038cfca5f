"use strict";
// The two forms of a note's text: the plain-text projection that syncs, markup rebuilt from a
// body written elsewhere, cleaning stored markup, link addresses and the word count.
const test = require("node:test");
const assert = require("node:assert");
const { createPage, BASE_SCRIPTS } = require("./harness");

const page = createPage({ scripts: [...BASE_SCRIPTS, "modules/memo/text.js"] });
const T = page.window.QM_MEMO_TEXT;
test.after(() => page.close());

test("projection: what a reader sees, line by line", () => {
  const cases = [
    ["two paragraphs", "<p>第一段</p><p>第二段</p>", "第一段\n第二段"],
    ["four empty paragraphs give one empty line", "<p>a</p><p><br></p><p><br></p><p><br></p><p><br></p><p>b</p>", "a\n\nb"],
    ["one empty paragraph is kept", "<p>a</p><p><br></p><p>b</p>", "a\n\nb"],
    ["a line break inside a paragraph", "<p>a<br>b</p>", "a\nb"],
    ["a trailing break only holds the block open", "<p>a<br></p><p>b</p>", "a\nb"],
    ["two breaks leave an empty line", "<p>a<br><br></p><p>b</p>", "a\n\nb"],
    ["non-breaking spaces become spaces", "<p>a&nbsp;&nbsp;b&nbsp;</p>", "a  b"],
    ["source whitespace folds as on screen", "<p>\n  a   <b> b </b>\n c</p>", "a b c"],
    ["inline styling adds nothing", "<h1>标题</h1><p>一个<b>粗</b><i>斜</i><strike>删</strike>字</p>", "标题\n一个粗斜删字"],
    ["nested lists, one item a line", "<ul><li>一<ul><li>一.1</li><li>一.2</li></ul></li><li>二</li></ul><p>后</p>", "一\n一.1\n一.2\n二\n后"],
    ["numbered list inside a quote", "<blockquote><ol><li>x</li><li>y</li></ol></blockquote>", "x\ny"],
    ["a table: cells by tabs, rows by lines", "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td><br></td></tr></tbody></table><p>d</p>", "a\tb\nc\t\nd"],
    ["an empty table is empty", "<table><tbody><tr><td><br></td><td><br></td></tr></tbody></table>", ""],
    ["code keeps its spaces and lines", "<pre>if (a) {\n    b();\n}</pre><p>x</p>", "if (a) {\n    b();\n}\nx"],
    ["a rule ends the line", "<p>a</p><hr><p>b</p>", "a\nb"],
    ["divs as paragraphs", "<div>a</div><div><br></div><div>b</div>", "a\n\nb"],
    ["scripts and styles are not text", "<p>a<script>x()</script><style>p{}</style></p>", "a"],
    ["the ends are trimmed", "<p><br></p><p>  a  </p><p><br></p>", "a"],
    ["empty", "", ""],
  ];
  for (const [name, markup, want] of cases) assert.equal(T.projectMarkup(markup), want, name);
});

test("markup from a body written elsewhere: a paragraph per line, text escaped, round trip", () => {
  const cases = [
    ["a\nb", "<p>a</p><p>b</p>"],
    ["a\n\n \nb", "<p>a</p><p><br></p><p><br></p><p>b</p>"],
    ["a\r\nb\rc", "<p>a</p><p>b</p><p>c</p>"],
    ["<img src=x onerror=alert(1)> & <script>", "<p>&lt;img src=x onerror=alert(1)&gt; &amp; &lt;script&gt;</p>"],
    ["  缩进  两个空格 ", "<p>&nbsp;&nbsp;缩进&nbsp;&nbsp;两个空格&nbsp;</p>"],
    ["", ""],
  ];
  for (const [body, want] of cases) assert.equal(T.fromBody(body), want, JSON.stringify(body));
  // Shown and saved again untouched, a body comes back as it was (blank runs aside).
  for (const body of ["第一行\n\n第三行", "  缩进  两个空格 ", "<b>不是粗体</b>\n\tTab"]) {
    assert.equal(T.projectMarkup(T.fromBody(body)), body.replace(/\t/g, " ").trim(), JSON.stringify(body));
  }
});

test("stored markup is cleaned down to what the editor writes", () => {
  const cases = [
    ['<p onclick="x()">a<img src=x onerror="alert(1)"></p>', "<p>a</p>"],
    ["<p>a<script>alert(1)</script>b</p><style>*{}</style>", "<p>ab</p>"],
    ['<a href="javascript:alert(1)">x</a><a href="https://qimu.app/a b">y</a>', '<a>x</a><a href="https://qimu.app/a%20b">y</a>'],
    ['<a href="  JAVA\tSCRIPT:alert(1)">x</a>', "<a>x</a>"],
    ['<p style="text-align: center; position: fixed">c</p>', '<p style="text-align: center">c</p>'],
    ['<span style="background-color: rgba(80, 0, 255, 0.16); background-image: url(x)">m</span>', '<span style="background-color: rgba(80, 0, 255, 0.16)">m</span>'],
    ['<span style="color: expression(x)">m</span>', "<span>m</span>"],
    ["<custom-el>kept text</custom-el><svg><a href='x'>s</a></svg><iframe src=x></iframe>", "kept text"],
    ["<h2>t</h2><ul><li><b>b</b></li></ul><table><tbody><tr><td colspan=\"2\">c</td></tr></tbody></table><!-- c --><hr>",
      '<h2>t</h2><ul><li><b>b</b></li></ul><table><tbody><tr><td colspan="2">c</td></tr></tbody></table><hr>'],
  ];
  for (const [dirty, want] of cases) assert.equal(T.sanitize(dirty), want, dirty);
});

test("link addresses: web and mail only, a bare address is a web address", () => {
  const ok = [
    ["https://qimu.app", "https://qimu.app/"],
    ["  http://example.com/a?b=1  ", "http://example.com/a?b=1"],
    ["qimu.app/notes", "https://qimu.app/notes"],
    ["MAILTO:hi@qimu.app", "mailto:hi@qimu.app"],
  ];
  for (const [input, href] of ok) assert.deepEqual(T.safeHref(input), { ok: true, href }, input);
  for (const input of ["javascript:alert(1)", " JavaScript:alert(1)", "data:text/html,<b>x</b>", "file:///etc/passwd", "vbscript:x", "http://", "java\tscript:alert(1)"]) {
    assert.equal(T.safeHref(input).ok, false, JSON.stringify(input));
  }
  assert.deepEqual(T.safeHref("   "), { ok: false, error: "先填个地址" });
});

test("word count and the body fingerprint", () => {
  assert.equal(T.wordCount("你好 世界\n\tabc\u00a0d"), 8);
  assert.equal(T.wordCount("😀 a"), 2, "a character outside the BMP counts once");
  assert.equal(T.wordCount(""), 0);
  assert.equal(T.checksum("正文"), T.checksum("正文"));
  assert.notEqual(T.checksum("正文"), T.checksum("正文 "));
  assert.notEqual(T.checksum("ab"), T.checksum("ba"));
});
