(function () {
  "use strict";
  // Friends (module `friends`): the friend list, finding and adding a friend by phone number,
  // account number, invite code or link (always bound through the owner's invite code), and a
  // private remark per friend. Every reload and remark change is told to the page with
  // `qm:friends-changed` (the project sharing dialog listens).

  const I = () => window.QM_INVITE;
  const E = () => window.QM_ENDPOINTS;
  const V = () => window.QM_FRIENDS_VIEW;
  const OFFLINE = "网络不可用，稍后再试";
  const EMPTY_INPUT = "输入手机号 / 账号ID / 邀请码或链接";

  let loaded = []; // the last loaded list, for getFriends()
  let mounted = null; // { reload } while mounted

  const changed = () => document.dispatchEvent(new CustomEvent("qm:friends-changed"));

  function open() {
    if (window.QM_SHELL) window.QM_SHELL.go("friends");
  }
  const getFriends = () => loaded.map((f) => ({ ...f }));
  const refresh = () => (mounted ? mounted.reload() : Promise.resolve());

  /** The invite code of the person the typed text names, or { toast } when there is none. */
  async function findCode(typed) {
    const what = I().classify(typed);
    if (what.kind === "code") {
      if (!what.value) return { toast: EMPTY_INPUT, focus: true };
      const r = await E().invitePreview(what.value);
      if (!r || r.ok !== true) return { toast: "查询失败，稍后再试" };
      const owner = I().ownerOf(r);
      return owner ? { code: what.value, owner } : { toast: "这个邀请码还没人认领，确认号码是否正确" };
    }
    const r = await E().inviteResolve(what.kind, what.value);
    if (!r || r.ok !== true) return { toast: "查询失败，稍后再试" };
    const owner = I().ownerOf(r);
    if (!owner || !owner.uid) return { toast: what.kind === "phone" ? "没有找到该手机号对应的用户" : "没有找到该账号ID对应的用户" };
    return { code: window.QM_CLOUD.inviteCodeFor(owner.uid), owner };
  }

  function mount(body, api) {
    const { scope } = api;
    const U = window.QM_UI;
    const v = { state: "loading", list: [], total: 0, keyword: "", draft: "", adding: false };
    let loads = 0; // only the newest load may draw

    const draw = () => window.QM_REDRAW.keepingFocus(body, () => { body.innerHTML = V().page(v); });
    const drawList = () => {
      const box = body.querySelector(".fr-list");
      if (box) window.QM_REDRAW.keepingFocus(box, () => { box.innerHTML = V().list(v); });
    };

    async function reload() {
      const seq = ++loads;
      if (!E().configured()) {
        v.state = "error";
        return draw();
      }
      v.state = "loading";
      drawList();
      const r = await E().friends();
      if (scope.disposed || seq !== loads) return;
      if (r.ok) {
        Object.assign(v, { state: "ok", list: r.friends, total: r.total });
        loaded = r.friends;
      } else v.state = "error";
      draw();
      changed();
    }

    function focusAdd() {
      const input = body.querySelector(".fr-add-input");
      if (input) input.focus();
    }

    async function add() {
      if (v.adding) return;
      if (!v.draft.trim()) {
        U.toast(EMPTY_INPUT);
        return focusAdd();
      }
      if (!E().configured()) return U.toast(OFFLINE);
      v.adding = true;
      draw();
      try {
        const found = await findCode(v.draft);
        if (scope.disposed) return;
        if (found.toast) {
          U.toast(found.toast);
          if (found.focus) focusAdd();
          return;
        }
        const ok = await U.confirm({ title: "添加好友", body: "确定添加「" + I().ownerName(found.owner) + "」为好友吗？", okLabel: "添加" });
        if (!ok || scope.disposed) return;
        const outcome = I().bindOutcome(await E().bindInvite(found.code));
        if (scope.disposed) return;
        U.toast(outcome.toast);
        if (outcome.bound) {
          v.draft = "";
          reload();
        }
      } finally {
        if (!scope.disposed) {
          v.adding = false;
          draw();
        }
      }
    }

    function editRemark(uid) {
      const friend = v.list.find((f) => f.uid === uid);
      if (!friend) return;
      U.openModal({
        title: "修改备注",
        okLabel: "保存",
        cls: "fr-remark-dialog",
        bodyHtml: V().remarkBody(friend),
        onReady(node) {
          window.QM_FACE.dropBroken(node);
          const input = node.querySelector(".fr-remark-input");
          window.QM_PROMPT.enterConfirms(input, node);
          input.focus();
          input.select();
        },
        async onOk(node) {
          const remark = I().remarkValue(node.querySelector(".fr-remark-input").value);
          if (!E().configured()) {
            U.toast(OFFLINE);
            return false;
          }
          const r = await E().setRemark(friend.uid, remark);
          if (!r || r.ok !== true) {
            U.toast(I().sentence(r && r.message, "保存失败，稍后再试"));
            return false;
          }
          friend.remark = typeof r.remark === "string" ? r.remark : remark;
          updateCard(friend);
          changed();
          U.toast(friend.remark ? "备注已保存" : "备注已清除");
          return true;
        },
      });
    }

    /** Only the changed card is redrawn, so focus and scroll stay; hidden when it no longer matches. */
    function updateCard(friend) {
      if (scope.disposed) return;
      const old = [...body.querySelectorAll(".fr-card")].find((n) => n.dataset.uid === friend.uid);
      if (!old) return;
      const holder = document.createElement("ul");
      holder.innerHTML = V().card(friend);
      const fresh = holder.firstElementChild;
      fresh.hidden = !I().matches(friend, v.keyword);
      old.querySelector(".fr-card-text").replaceWith(fresh.querySelector(".fr-card-text"));
      old.hidden = fresh.hidden;
    }

    api.setTop({ title: "好友管理", sub: "与好友共享清单，协同完成任务" });
    scope.on(body, "submit", (e) => {
      e.preventDefault();
      add();
    });
    scope.on(body, "input", (e) => {
      if (e.target.classList.contains("fr-add-input")) v.draft = e.target.value;
      else if (e.target.classList.contains("fr-search-input")) {
        v.keyword = e.target.value;
        drawList();
      }
    });
    scope.on(body, "click", (e) => {
      const t = e.target.closest("[data-remark],[data-fr=reload]");
      if (!t) return;
      if (t.dataset.remark !== undefined) editRemark(t.dataset.remark);
      else reload();
    });
    window.QM_FACE.dropBroken(body, scope.on);
    mounted = { reload };
    scope.own(() => { mounted = null; });
    draw();
    reload();
  }

  QM_REGISTRY.attach("friends", { open, getFriends, refresh, mount });
})();
