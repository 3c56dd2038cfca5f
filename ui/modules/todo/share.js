(function () {
  "use strict";
  // The project sharing dialog: the project's collaborators (ProjectMember snapshots in its
  // ProjectStyle), the friends that can be added, and the user's invite code and link. Sharing
  // is this list alone: adding or removing a collaborator changes only the synced style.

  const I = () => window.QM_INVITE;
  const E = () => window.QM_ENDPOINTS;
  const html = (...a) => window.QM_UI.html(...a);
  const { isObj } = window.QM_VALUES;
  const str = (v) => (typeof v === "string" ? v : "");

  /** The members of a style, read defensively. */
  function membersOf(style) {
    return (isObj(style) && Array.isArray(style.members) ? style.members : [])
      .filter((m) => isObj(m) && str(m.uid)).map((m) => ({ ...m, uid: m.uid, name: str(m.name) }));
  }

  /** Friends not yet members. */
  const offered = (friends, members) => friends.filter((f) => f.uid && !members.some((m) => m.uid === f.uid));

  /** Ticked friends found in the current list and not yet members, as ProjectMember snapshots. */
  function newMembers(ticked, friends, members) {
    return offered(friends, members).filter((f) => ticked.has(f.uid)).map((f) => ({ uid: f.uid, name: I().shareName(f) }));
  }

  function ownerName() {
    const mine = window.QM_STORE.field("mine");
    const nick = isObj(mine) ? str(mine.nickname).trim() : "";
    let account = "";
    try {
      account = str(window.QM_CLOUD.getAccountUser()).trim();
    } catch (_) {
      account = "";
    }
    return nick || account || "我";
  }

  function ownCode() {
    const cloud = window.QM_CLOUD;
    let uid = "";
    try {
      uid = cloud.status().uid || "";
    } catch (_) {
      uid = "";
    }
    return I().ownCode(window.QM_STORE.field("invite"), uid, cloud && cloud.inviteCodeFor);
  }


  function collaborators(members) {
    const U = window.QM_UI;
    return html`<li class="sh-person">${window.QM_FACE.markup("", ownerName(), "我")}<span class="sh-name">${ownerName()}</span><span class="sh-role">创建者</span></li>
      ${members.map((m) => html`<li class="sh-person">${window.QM_FACE.markup("", m.name, "友")}
        <span class="sh-name" title="${m.name || "成员"}">${m.name || "成员"}</span><span class="sh-role">协作者</span>
        <button type="button" class="btn sh-remove" data-remove="${m.uid}" title="移出协作">${U.icon("minusCircle", 14)}<span>移除</span></button></li>`)}`;
  }

  function friendsPart(v, members) {
    if (v.state === "loading") return html`<p class="sh-muted" role="status">正在加载好友列表…</p>`;
    if (v.state === "error") return html`<p class="sh-muted">网络不可用，稍后再试</p>`;
    const left = offered(v.friends, members);
    if (!left.length) return html`<p class="sh-muted">${v.friends.length ? "好友都已在协作名单里" : "还没有好友，去「好友管理」添加"}</p>`;
    return html`<ul class="sh-friends">${left.map((f) => html`<li><label class="sh-friend">
      <input type="checkbox" data-tick="${f.uid}"${v.ticked.has(f.uid) ? html` checked` : ""}>
      <span class="sh-friend-text"><span class="sh-name">${I().shareName(f)}</span><span class="sh-muted">${I().shareLine(f)}</span></span>
      </label></li>`)}</ul>`;
  }

  function sharePart(v) {
    const U = window.QM_UI;
    const code = ownCode();
    const link = I().inviteLink(v.site, code);
    return html`<div class="sh-row"><span class="sh-label">邀请码</span><code class="sh-value">${code || "生成中…"}</code>
        <button type="button" class="btn" data-copy="code"${code ? "" : html` disabled`}>${U.icon("copy", 14)}<span>复制</span></button></div>
      <div class="sh-row"><span class="sh-label">邀请链接</span><span class="sh-value" title="${link}">${link || "未配置官网地址，先用邀请码"}</span>
        <button type="button" class="btn" data-copy="link"${link ? "" : html` disabled`}>${U.icon("copy", 14)}<span>复制</span></button></div>`;
  }

  function body(v, project) {
    const members = membersOf(window.QM_PROJECTS.styleOf(project));
    return html`<section class="sh-section"><h4>协作者</h4><ul class="sh-people">${collaborators(members)}</ul></section>
      <section class="sh-section"><h4>邀请好友</h4><div class="sh-friend-list">${friendsPart(v, members)}</div>
        <button type="button" class="btn btn-primary sh-add" data-add>添加选中好友</button></section>
      <section class="sh-section"><h4>分享项目</h4>${sharePart(v)}</section>`;
  }

  /** Opens the sharing dialog of a project (the caller has checked the account). */
  function open(project) {
    const U = window.QM_UI;
    const v = { state: "loading", friends: [], ticked: new Set(), site: "" };
    let node = null;
    let loads = 0;
    const isOpen = () => !!node && node.isConnected;
    const draw = () => {
      if (isOpen()) window.QM_REDRAW.keepingFocus(node, () => { node.querySelector(".modal-body").innerHTML = body(v, project); });
    };

    async function loadFriends() {
      const seq = ++loads;
      v.state = "loading";
      draw();
      const r = await E().friends();
      if (seq !== loads || !isOpen()) return;
      Object.assign(v, r.ok ? { state: "ok", friends: r.friends } : { state: "error", friends: [] });
      draw();
    }

    const onFriendsChanged = () => {
      if (isOpen()) loadFriends();
      else document.removeEventListener("qm:friends-changed", onFriendsChanged);
    };

    function addTicked() {
      if (!v.ticked.size) return U.toast("先勾选要邀请的好友");
      const members = membersOf(window.QM_PROJECTS.styleOf(project));
      const added = newMembers(v.ticked, v.friends, members);
      v.ticked.clear();
      if (!added.length) {
        draw();
        return U.toast("所选好友已在协作名单里");
      }
      window.QM_ACTIONS.setProjectMembers(project, members.concat(added));
      draw();
      U.toast("已邀请 " + added.length + " 位好友协作");
    }

    function onClick(e) {
      const t = e.target.closest("[data-remove],[data-add],[data-copy]");
      if (!t || t.disabled) return;
      if (t.dataset.remove !== undefined) {
        window.QM_ACTIONS.setProjectMembers(project, membersOf(window.QM_PROJECTS.styleOf(project)).filter((m) => m.uid !== t.dataset.remove));
        draw();
      } else if (t.dataset.add !== undefined) addTicked();
      else if (t.dataset.copy === "code") U.copyText(ownCode(), "邀请码已复制");
      else U.copyText(I().inviteLink(v.site, ownCode()), "邀请链接已复制");
    }

    U.openModal({
      title: "项目协同共享 · " + project,
      hideFoot: true,
      width: "480px",
      cls: "sh-dialog",
      bodyHtml: body(v, project),
      onReady(dialog) {
        node = dialog;
        dialog.addEventListener("click", onClick);
        dialog.addEventListener("change", (e) => {
          const uid = e.target.dataset && e.target.dataset.tick;
          if (uid === undefined) return;
          if (e.target.checked) v.ticked.add(uid);
          else v.ticked.delete(uid);
        });
        window.QM_FACE.dropBroken(dialog);
      },
      onCancel: () => document.removeEventListener("qm:friends-changed", onFriendsChanged),
    });
    document.addEventListener("qm:friends-changed", onFriendsChanged);
    loadFriends();
    E().siteUrl().then((site) => {
      if (!isOpen()) return;
      v.site = site;
      draw();
    });
  }

  window.QM_PROJECT_SHARE = { open, offered, newMembers, membersOf };
})();
