(function () {
  "use strict";
  // The notes' two dialogs: a category (add or edit: name, parent, collaboration members) and
  // the sharing dialog that adds members from the user's friends. Members are kept on this
  // device only, in the note meta under "cat:" + the category id; nothing goes to a server.

  const U = () => window.QM_UI;
  const html = (...a) => window.QM_UI.html(...a);
  const PERMS = Object.freeze({ member: "成员", readonly: "只读" });

  function avatar(m) {
    const url = m.avatar ? U().resolveAssetUrl(m.avatar) : null;
    const letter = window.QM_VALUES.initial(m.name, "?");
    return html`<span class="memo-avatar" title="${m.name}" data-letter="${letter}">${url ? html`<img src="${url}" alt="">` : letter}</span>`;
  }

  // A picture that does not load is replaced by the name's first character.
  function dropBrokenPictures(node) {
    node.addEventListener("error", (e) => {
      const img = e.target;
      if (!img || img.tagName !== "IMG" || !img.parentNode) return;
      const box = img.parentNode;
      img.remove();
      box.textContent = box.dataset.letter || "?";
    }, true);
  }

  // Enter in a text field presses the dialog's own OK button.
  function enterPresses(input, button) {
    input.addEventListener("keydown", (e) => {
      if (e.key !== "Enter" || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      button.click();
    });
  }

  // ---- category dialog ----

  function membersRow(list) {
    return list.length ? list.slice(0, 3).map(avatar) : html`<span class="memo-dlg-none">尚未添加</span>`;
  }

  /**
   * opts: { local, edit: category id (edit mode), parent: category id preselected, friends()
   * → Promise<list>, onDone() after a save }.
   */
  function category({ local, edit = "", parent = "", friends, onDone }) {
    const UI = U();
    const editing = edit ? local.catById(edit) : null;
    // A new category gets its id now, so members added before it is saved have a home.
    const id = editing ? editing.id : "c" + window.QM_ACTIONS.uid();
    const chosen = editing ? editing.parent : parent;
    const options = local.cats.filter((c) => c.id !== id)
      .map((c) => html`<option value="${c.id}"${c.id === chosen ? " selected" : ""}>${c.name}</option>`);
    const body = html`<div class="memo-dlg">
      <input type="text" class="memo-dlg-name" placeholder="输入目录名称" aria-label="目录名称" autocomplete="off"
        value="${editing ? editing.name : ""}">
      <label class="memo-dlg-row"><span class="memo-dlg-label">${UI.icon("folder", 16)}父清单</span>
        <select class="memo-dlg-parent"><option value="">不选择</option>${options}</select></label>
      <div class="memo-dlg-row"><span class="memo-dlg-label">${UI.icon("users", 16)}协作成员</span>
        <span class="memo-avatars">${membersRow(local.membersOf(id))}</span>
        <button type="button" class="memo-round" data-act="share" title="添加共享人" aria-label="添加共享人">${UI.icon("plusCircle", 18)}</button></div>
      <button type="button" class="btn btn-primary btn-block" data-act="ok">确定</button>
    </div>`;

    return UI.openModal({
      title: editing ? "编辑目录" : "添加目录",
      width: "560px",
      cls: "memo-dialog",
      hideFoot: true,
      bodyHtml: body,
      onReady(node) {
        dropBrokenPictures(node);
        const row = node.querySelector(".memo-avatars");
        enterPresses(node.querySelector(".memo-dlg-name"), node.querySelector("[data-act='ok']"));
        node.querySelector("[data-act='share']").addEventListener("click", () => {
          share({ local, catId: id, friends, onChange: () => { row.innerHTML = String(html`${membersRow(local.membersOf(id))}`); } });
        });
      },
      onOk(node) {
        const name = node.querySelector(".memo-dlg-name").value.trim();
        if (!name) {
          UI.toast("先给目录起个名字");
          return false;
        }
        const parentId = node.querySelector(".memo-dlg-parent").value;
        if (editing) {
          local.editCat(id, { name, parent: parentId });
          UI.toast("已保存");
        } else {
          local.addCat({ id, name, parent: parentId });
          UI.toast("已添加目录");
        }
        if (onDone) onDone(id);
        return true;
      },
      onCancel() {
        if (!editing) local.setMembers(id, []); // the category was never made
      },
    });
  }

  // ---- sharing dialog ----

  function sections(list) {
    const UI = U();
    const rows = (perm) => {
      const mine = list.filter((m) => m.perm === perm);
      if (!mine.length) return html`<p class="memo-share-none">暂无协作，现在添加</p>`;
      return html`<ul class="memo-share-list">${mine.map((m) => html`<li class="memo-share-row">${avatar(m)}
        <span class="memo-share-name" title="${m.name}">${m.name}</span><span class="memo-share-perm">${PERMS[m.perm]}</span>
        <button type="button" class="memo-share-remove" data-remove="${m.uid || m.name}" title="移出协作"
          aria-label="移出协作：${m.name}">${UI.icon("close", 14)}</button></li>`)}</ul>`;
    };
    return html`<section class="memo-share-sec"><h4>已加入协作</h4>${rows("member")}</section>
      <section class="memo-share-sec"><h4>已加入协作</h4>${rows("readonly")}</section>`;
  }

  /** opts: { local, catId, friends() → Promise<list>, onChange() after the members changed }. */
  function share({ local, catId, friends, onChange }) {
    const UI = U();
    const R = window.QM_MEMO_RULES;
    let perm = "member";
    let busy = false;
    const body = html`<div class="memo-share">
      <div class="memo-share-bar">
        <input type="text" class="memo-share-input" placeholder="输入邮箱、昵称查找用户" aria-label="输入邮箱、昵称查找用户" autocomplete="off">
        <div class="dd-wrap"><button type="button" class="memo-perm" data-act="perm" aria-haspopup="menu"><span>${PERMS.member}</span>${UI.icon("chevronDown", 14)}</button></div>
        <button type="button" class="btn btn-primary" data-act="find">确定</button>
      </div>
      <div class="memo-share-lists">${sections(local.membersOf(catId))}</div>
    </div>`;

    return UI.openModal({
      title: "添加共享人",
      width: "560px",
      cls: "memo-dialog",
      hideFoot: true,
      bodyHtml: body,
      onReady(node) {
        dropBrokenPictures(node);
        const input = node.querySelector(".memo-share-input");
        const permBtn = node.querySelector("[data-act='perm']");
        const findBtn = node.querySelector("[data-act='find']");
        const lists = node.querySelector(".memo-share-lists");
        const redraw = () => {
          lists.innerHTML = String(sections(local.membersOf(catId)));
          if (onChange) onChange();
        };

        async function submit() {
          const keyword = input.value.trim().toLowerCase();
          if (!keyword) return UI.toast("先填邮箱或昵称");
          const current = local.membersOf(catId);
          if (current.some((m) => m.name.toLowerCase() === keyword)) return UI.toast("这个人已经在列表里了");
          if (busy) return undefined;
          busy = true;
          let list = [];
          try {
            list = await friends();
          } finally {
            busy = false;
          }
          if (!node.isConnected) return undefined; // closed while the list was loading
          const hit = R.findFriend(list, keyword);
          if (!hit) {
            return UI.toast(list.length ? "没有找到匹配的用户（只找得到你邀请过的好友）" : "查不到用户：需要登录后才好按昵称检索");
          }
          const uid = String(hit.uid ?? "");
          const latest = local.membersOf(catId);
          if (uid && latest.some((m) => m.uid === uid)) return UI.toast("这个人已经在列表里了");
          const name = typeof hit.name === "string" ? hit.name : "";
          local.setMembers(catId, latest.concat({ uid, name, avatar: typeof hit.avatar === "string" ? hit.avatar : "", perm }));
          input.value = "";
          redraw();
          UI.toast("已加入本机协作列表");
          return undefined;
        }

        findBtn.addEventListener("click", submit);
        enterPresses(input, findBtn);
        permBtn.addEventListener("click", () => {
          window.QM_DD.open(permBtn, Object.keys(PERMS).map((key) => ({
            key, label: PERMS[key], note: key === "member" ? "可创建编辑数据" : "不能编辑数据", active: key === perm,
          })), {
            align: "left",
            onPick(key) {
              perm = key === "readonly" ? "readonly" : "member";
              permBtn.querySelector("span").textContent = PERMS[perm];
              permBtn.focus();
            },
          });
        });
        lists.addEventListener("click", (e) => {
          const btn = e.target.closest("[data-remove]");
          if (!btn) return;
          const key = btn.dataset.remove;
          local.setMembers(catId, local.membersOf(catId).filter((m) => (m.uid || m.name) !== key));
          redraw();
          input.focus();
        });
      },
    });
  }

  /** The friends the sharing dialog searches: asked of the server only with an account; any
   * failure reads as none. */
  async function loadFriends() {
    const cloud = window.QM_CLOUD;
    if (!window.QM_ENDPOINTS.configured() || !cloud.isAccount()) return [];
    return (await window.QM_ENDPOINTS.friends()).friends;
  }

  window.QM_MEMO_DIALOGS = { category, share, loadFriends };
})();
