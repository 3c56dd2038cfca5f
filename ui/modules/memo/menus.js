(function () {
  "use strict";
  // The notes' popovers and the steps that answer them: the card menu, the category menu, the
  // sort menu, the details panel, the delete confirmation and the Markdown export. Each takes the
  // handlers that change the view; what a row says and when it is disabled lives here.

  const UI = () => window.QM_UI;
  const R = () => window.QM_MEMO_RULES;

  // A pick closes the menu: the keyboard goes on from the button that opened it.
  function menu(btn, items, onPick) {
    window.QM_DD.open(btn, items, {
      align: "right",
      onPick(key) {
        if (btn.isConnected) btn.focus();
        onPick(key);
      },
    });
  }

  /** "···" on a card; `n` is the note; handlers { pin(), remove() }. */
  function card(btn, n, { pin, remove }) {
    menu(btn, [
      { key: "ball", label: "固定到悬浮窗", disabled: true, title: "悬浮球目前只显示未完成数，还不能把单条笔记钉上去" },
      { key: "pin", label: n.pinned ? "取消置顶" : "置顶", active: n.pinned },
      { key: "delete", label: "删除", danger: true },
    ], (key) => {
      if (key === "pin") {
        pin();
        UI().toast(n.pinned ? "已取消置顶" : "已置顶");
      } else if (key === "delete") {
        remove();
      }
    });
  }

  /** "···" on a category; handlers { child(), edit() }. */
  function category(btn, { child, edit }) {
    menu(btn, [
      { key: "child", label: "添加子目录" },
      { key: "edit", label: "编辑", active: true },
      { key: "share", label: "共享", disabled: true, title: "笔记协作还没有服务端接口，暂时只在本机记录成员" },
    ], (key) => {
      if (key === "child") child();
      else if (key === "edit") edit();
    });
  }

  /** "···" of the list: the sort orders, the current one marked. */
  function sort(btn, current, onPick) {
    menu(btn, R().SORTS.map(([key, label]) => ({ key, label, active: key === current })), onPick);
  }

  /** The details panel of note `n`; handlers { setCat(id) → category or null, exportNote() }. */
  function details(btn, n, local, { setCat, exportNote }) {
    window.QM_DD.openPanel(btn, {
      align: "right",
      cls: "memo-details-pop",
      html: window.QM_MEMO_VIEW.details(n, local.cats, local.catOf(n.id)),
      onReady(panel) {
        const select = panel.querySelector(".memo-details-cat");
        select.focus();
        select.addEventListener("change", () => {
          window.QM_DD.closeAll();
          btn.focus();
          const c = setCat(select.value);
          UI().toast(c ? "已归到「" + c.name + "」" : "已移出所有目录");
        });
        panel.querySelector("[data-act='export']").addEventListener("click", () => {
          window.QM_DD.closeAll();
          btn.focus();
          exportNote();
        });
      },
    });
  }

  /** Asks before note `n` goes to the trash. */
  function confirmDelete(n) {
    return UI().confirm({
      title: "删除笔记", body: "「" + R().titleOf(n) + "」会先进回收站，30 天内可以恢复。", okLabel: "删除", danger: true,
    });
  }

  /** Saves note `n` as Markdown: the desktop's save dialog, or a download in a browser. */
  async function exportMarkdown(n, catName) {
    const untitled = !n.title || n.title === R().UNTITLED;
    const result = await window.QM_FILES.saveText({
      name: R().fileName(untitled ? "" : n.title),
      text: R().markdown(n, catName),
      type: "text/markdown;charset=utf-8",
      filter: { name: "Markdown", extensions: ["md"] },
      title: "导出为 Markdown",
    });
    if (result.ok) UI().toast("已导出");
    else if (!result.cancelled) UI().toast(result.error || "导出失败");
  }

  window.QM_MEMO_MENUS = { card, category, sort, details, confirmDelete, exportMarkdown };
})();
