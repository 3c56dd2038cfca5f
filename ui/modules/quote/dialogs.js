(function () {
  "use strict";
  // Dialogs of the daily quote: the contribution editor (new or edit), the deletion question and
  // the share sheet with copying the text and saving the picture.

  const U = () => window.QM_UI;
  const R = () => window.QM_QUOTE_RULES;
  const html = (...a) => window.QM_UI.html(...a);

  /** Editor for a new contribution (no `quote`) or an existing one ({ id, text, author }). */
  function editor(quote) {
    const editing = !!quote;
    const body = html`<div class="qt-form">
      <label class="field"><span class="field-label">句子</span>
        <textarea class="textarea qt-f-text" rows="3" maxlength="${R().TEXT_MAX}" placeholder="写下你的句子">${editing ? quote.text : ""}</textarea></label>
      <label class="field"><span class="field-label">署名</span>
        <input class="input qt-f-author" type="text" maxlength="${R().AUTHOR_MAX}" placeholder="署名（留空为匿名）" value="${editing ? quote.author : ""}"></label>
    </div>`;
    U().openModal({
      title: editing ? "编辑这条投稿" : "投稿每日一句",
      okLabel: editing ? "保存" : "投稿",
      width: "460px",
      cls: "qt-editor",
      bodyHtml: body,
      onOk(node) {
        const text = node.querySelector(".qt-f-text").value.trim();
        const author = node.querySelector(".qt-f-author").value.trim();
        if (!text) {
          U().toast("请写下你的句子");
          node.querySelector(".qt-f-text").focus();
          return false;
        }
        if (editing) {
          window.QM_ACTIONS.updateUserQuote(quote.id, text, author);
          U().toast("已保存修改");
        } else {
          window.QM_ACTIONS.addUserQuote(text, author);
          U().toast("投稿成功，已加入「换一句」随机池");
        }
        return true;
      },
    });
  }

  async function remove(quote) {
    const ok = await U().confirm({ title: "删除投稿", body: R().deleteBody(quote.text), danger: true, okLabel: "删除" });
    if (!ok) return false;
    window.QM_ACTIONS.deleteUserQuote(quote.id);
    U().toast("已删除这条投稿");
    return true;
  }

  /** Downloads a picture as a file; the browser may refuse (another origin without CORS). */
  async function savePicture(url, name) {
    try {
      const res = await fetch(url);
      if (!res.ok) throw new Error("HTTP " + res.status);
      const blob = await res.blob();
      const href = URL.createObjectURL(blob);
      const a = document.createElement("a");
      a.href = href;
      a.download = name;
      a.hidden = true;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(href), 2000);
      U().toast("配图已开始下载");
    } catch (e) {
      console.warn("[quote] picture not downloaded:", (e && e.message) || e);
      U().toast("浏览器拦住了直接下载，请在预览图上右键「图片另存为」");
    }
  }

  /** The share sheet of a sentence. */
  function share(quote) {
    const line = R().authorLine(quote);
    const picture = R().pictureSrc(quote.image, U().resolveAssetUrl, "");
    const body = html`<div class="qt-share">
      <div class="qt-share-card">
        <div class="qt-share-mark">栖木待办 · 每日一句</div>
        <p class="qt-share-text">${quote.text}</p>
        ${line && html`<p class="qt-share-author">${line}</p>`}
        ${picture && html`<img class="qt-share-img" src="${picture}" alt="每日配图">`}
      </div>
      <div class="qt-share-actions">
        <button type="button" class="btn btn-primary" data-share="copy">${U().icon("copy", 16)}<span>复制文案</span></button>
        ${picture && html`<button type="button" class="btn" data-share="save">${U().icon("download", 16)}<span>保存配图</span></button>`}
      </div>
      <p class="qt-hint">复制文案可直接粘贴给好友或发到社交平台。</p>
    </div>`;
    U().openModal({
      title: "分享每日一句",
      okLabel: "完成",
      hideCancel: true,
      width: "460px",
      cls: "qt-share-dialog",
      bodyHtml: body,
      onReady(node) {
        // A picture that does not load is hidden; error events do not bubble, hence capture.
        node.addEventListener("error", (e) => {
          if (e.target.classList && e.target.classList.contains("qt-share-img")) e.target.hidden = true;
        }, true);
        node.addEventListener("click", (e) => {
          const b = e.target.closest("[data-share]");
          if (!b) return;
          if (b.dataset.share === "copy") U().copyText(R().shareText(quote), "已复制到剪贴板", "复制失败，请手动选择文字复制");
          else savePicture(picture, R().downloadName(U().todayStr()));
        });
      },
    });
  }

  window.QM_QUOTE_DIALOGS = { editor, remove, share };
})();
