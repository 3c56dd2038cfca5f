(function () {
  "use strict";
  // Markup of the notes' three columns: categories, the list (bar, search box, cards) and the
  // editor (title, details button, toolbar, body, word count), plus the details panel. Every
  // value is escaped by the template helper; the note's markup arrives already cleaned.

  const U = () => window.QM_UI;
  const R = () => window.QM_MEMO_RULES;
  const html = (...a) => window.QM_UI.html(...a);

  /** The fixed frame of the work area, filled by the renders. */
  function skeleton() {
    return html`<div class="memo-view"><div class="memo-grid dd-wrap">
      <nav class="memo-cats" aria-label="笔记目录"></nav>
      <section class="memo-list-col" aria-label="笔记列表">
        <div class="memo-bar"></div>
        <div class="memo-search" hidden>${U().icon("search", 14)}<input type="text" class="memo-search-input"
          placeholder="搜索标题或正文" aria-label="搜索标题或正文" autocomplete="off" spellcheck="false"></div>
        <ul class="memo-cards" aria-label="笔记"></ul>
      </section>
      <section class="memo-editor-col" aria-label="编辑笔记"></section>
    </div></div>`;
  }

  /** cats: stored categories; selected: "all" or a category id; total: number of notes. */
  function cats(list, selected, total) {
    const ui = U();
    const row = (key, label, more) => html`<li class="memo-cat-row${selected === key ? " on" : ""}">
        <button type="button" class="memo-cat" data-act="cat" data-cat="${key}" title="${label}"
          ${selected === key ? html`aria-current="true"` : ""}>${ui.icon(key === "all" ? "layers" : "folder", 16)}<span>${label}</span></button>
        ${more && html`<button type="button" class="memo-more memo-cat-more" data-act="cat-menu" data-cat="${key}"
          title="目录操作" aria-label="目录操作：${label}" aria-haspopup="menu">${ui.icon("dots", 16)}</button>`}
      </li>`;
    return html`<ul class="memo-cat-list">${row("all", `全部目录(${total})`, false)}</ul>
      <hr class="memo-sep">
      <ul class="memo-cat-list">${list.map((c) => row(c.id, c.name, true))}</ul>
      <button type="button" class="memo-cat-add" data-act="add-cat">${ui.icon("plus", 16)}<span>添加目录</span></button>`;
  }

  /** The list column's bar; `state`: { keyword, searchOpen }. */
  function bar(state) {
    const ui = U();
    const filtering = !state.searchOpen && state.keyword.trim();
    const searchLabel = filtering ? `搜索（正在筛选：${state.keyword.trim()}）` : "搜索";
    return html`<button type="button" class="memo-add" data-act="new">+ 添加笔记</button>
      <button type="button" class="memo-icon-btn${state.searchOpen || filtering ? " on" : ""}${filtering ? " filtering" : ""}"
        data-act="search" title="搜索" aria-label="${searchLabel}" aria-pressed="${state.searchOpen}">${ui.icon("search", 16)}</button>
      <button type="button" class="memo-icon-btn" data-act="sort" title="列表排序" aria-label="列表排序"
        aria-haspopup="menu">${ui.icon("dots", 16)}</button>`;
  }

  function card(n, openId, now) {
    const ui = U();
    const text = R().excerpt(n.body);
    const open = n.id === openId;
    return html`<li class="memo-card${open ? " on" : ""}" data-id="${n.id}">
      <button type="button" class="memo-card-open" data-act="open" ${open ? html`aria-current="true"` : ""}>
        <span class="memo-card-time">${R().cardTime(R().touched(n), now)}</span>
        <span class="memo-card-title">${n.pinned && html`<span class="memo-pin" role="img" aria-label="已置顶" title="已置顶">${ui.icon("pin", 13)}</span>`}<span title="${R().titleOf(n)}">${R().titleOf(n)}</span></span>
        ${text && html`<span class="memo-card-text">${text}</span>`}
      </button>
      <button type="button" class="memo-more memo-card-more" data-act="card-menu" title="更多" aria-label="更多：${R().titleOf(n)}"
        aria-haspopup="menu">${ui.icon("dots", 16)}</button>
    </li>`;
  }

  function moreRow(left) {
    return left > 0 ? html`<li class="memo-more-row"><button type="button" class="memo-more-btn" data-act="more">显示更多（还有 ${left} 条）</button></li>` : "";
  }

  function emptyList(catName) {
    return html`<li class="memo-empty">${U().empty("「" + catName + "」里还没有笔记", "点上方「+ 添加笔记」记下第一条", "note")}</li>`;
  }

  // Toolbar rows, in order: [key, tooltip, icon or text label, unavailable reason].
  const TOOLS = Object.freeze([
    ["undo", "撤销", "undo"],
    ["redo", "重做", "redo"],
    ["image", "插入图片", "image", "桌面端笔记没有配图床，插图先不做"],
    ["ul", "项目符号列表", "bulletList"],
    ["ol", "编号列表", "orderedList"],
    ["tasks", "任务列表", "taskList", "正文要同步给手机端（纯文本），带勾选框的结构会显示成乱码"],
    ["table", "插入表格", "table"],
    ["h1", "一级标题", "H1"],
    ["h2", "二级标题", "H2"],
    ["h3", "三级标题", "H3"],
    ["h4", "四级标题", "H4"],
    ["h5", "五级标题", "H5"],
    ["h6", "六级标题", "H6"],
    ["link", "插入链接", "link"],
    ["unlink", "取消链接", "unlink"],
    ["quote", "引用", "quote"],
    ["bold", "加粗", "bold"],
    ["italic", "斜体", "italic"],
    ["strike", "删除线", "strike"],
    ["mark", "标注", "marker"],
    ["crop", "裁切", "crop", "正文里的图片才谈得上裁切，而桌面端笔记不做插图"],
    ["hr", "分割线", "hr"],
    ["code", "代码块", "code"],
    ["left", "居左", "alignLeft"],
    ["center", "居中", "alignCenter"],
    ["right", "居右", "alignRight"],
    ["justify", "两端对齐", "alignJustify"],
  ].map(([key, label, glyph, off]) => Object.freeze({ key, label, glyph, off: off || "" })));

  // The toolbar leaves a little room before these tools (the start of a group).
  const GROUP_STARTS = new Set(["image", "ul", "h1", "link", "quote", "bold", "crop", "left"]);

  function toolbar() {
    const ui = U();
    return TOOLS.map((t, i) => {
      const tip = t.off ? `${t.label}（${t.off}）` : t.label;
      const face = /^H\d$/.test(t.glyph) ? html`<span class="memo-tool-h">${t.glyph}</span>` : ui.icon(t.glyph, 16);
      return html`<button type="button" class="memo-tool${t.off ? " off" : ""}${i && GROUP_STARTS.has(t.key) ? " group" : ""}" data-tool="${t.key}" title="${tip}" aria-label="${tip}"
        ${t.off ? html`aria-disabled="true"` : ""} tabindex="${i ? -1 : 0}">${face}</button>`;
    });
  }

  /** The editor column for a note (`n` normalised, `markup` already cleaned), or its empty state. */
  function editor(n, markup) {
    const ui = U();
    if (!n) return html`<div class="memo-editor-empty">${ui.empty("还没有选中笔记", "在中间栏点一条开始编辑，或点「+ 添加笔记」", "note")}</div>`;
    return html`<div class="memo-ed-head">
        <input type="text" class="memo-title" placeholder="无标题" aria-label="笔记标题" autocomplete="off" value="${n.title}">
        <button type="button" class="memo-icon-btn" data-act="details" title="笔记详情" aria-label="笔记详情"
          aria-haspopup="dialog">${ui.icon("settings", 16)}</button>
      </div>
      <div class="memo-tools" role="toolbar" aria-label="格式工具">${toolbar()}</div>
      <div class="memo-body" contenteditable="true" role="textbox" aria-multiline="true" aria-label="笔记正文"
        spellcheck="false">${ui.trusted(markup)}</div>
      <div class="memo-count">字数：0</div>`;
  }

  /** The details panel: category choice, times, export. */
  function details(n, catList, cat) {
    const R_ = R();
    const opts = catList.map((c) => html`<option value="${c.id}"${c.id === cat ? " selected" : ""}>${c.name}</option>`);
    return html`<div class="memo-details">
      <label class="memo-details-row"><span>所属目录</span>
        <select class="memo-details-cat"><option value=""${cat ? "" : " selected"}>不选择</option>${opts}</select></label>
      <div class="memo-details-row"><span>创建于</span><span>${R_.fullTime(n.created)}</span></div>
      <div class="memo-details-row"><span>最后修改</span><span>${R_.fullTime(n.updated)}</span></div>
      <div class="memo-details-row"><span>导出数据</span>
        <button type="button" class="btn btn-sm" data-act="export">${U().icon("download", 14)}<span>导出为 Markdown</span></button></div>
    </div>`;
  }

  window.QM_MEMO_VIEW = { TOOLS, skeleton, cats, bar, card, moreRow, emptyList, toolbar, editor, details };
})();
