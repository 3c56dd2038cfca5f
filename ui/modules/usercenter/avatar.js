(function () {
  "use strict";
  // Changing the avatar: the sheet, reading a PNG, JPEG or WebP picture (scaled down to 640 px),
  // the crop dialog (drag, wheel, slider, arrow keys) and the upload of a 512 × 512 PNG. `mine.avatar`
  // changes only once the server has stored the new picture.

  const MAX_BYTES = 20 * 1024 * 1024;
  const KEY_STEP = 10; // pixels per arrow key in the crop viewport
  const READ_FAILED = "读取图片失败，请换一张试试";

  const U = () => window.QM_UI;
  const C = () => window.QM_UC_CROP;
  const toast = (msg) => U().toast(msg);

  // ---- the sheet ------------------------------------------------------------------------------

  async function openSheet(ctx) {
    const hasAvatar = !!(ctx.mine().avatar);
    const key = await window.QM_PROMPT.choose({
      title: "更换头像",
      cls: "uc-sheet",
      items: [
        { key: "pick", label: "选择图片" },
        hasAvatar && { key: "remove", label: "移除头像", danger: true },
        { key: "cancel", label: "取消" },
      ].filter(Boolean),
    });
    if (key === "pick") pickFile(ctx);
    else if (key === "remove") removeAvatar(ctx);
  }

  async function removeAvatar(ctx) {
    const yes = await U().confirm({
      title: "移除头像",
      body: "移除后将不再显示你的头像（退回昵称首字 / 默认图标）。确定移除吗？",
      danger: true,
      okLabel: "移除",
    });
    if (!yes) return;
    window.QM_ACTIONS.setMineField("avatar", "");
    toast("头像已移除");
    ctx.focusLater("avatar");
  }

  function pickFile(ctx) {
    const input = U().el("input", "uc-file");
    input.type = "file";
    input.accept = "image/png,image/jpeg,image/webp";
    // Left out of the page: nothing stays behind when the chooser is dismissed.
    input.addEventListener("change", () => {
      const file = input.files && input.files[0];
      if (file) fromFile(file, ctx);
    });
    input.click();
  }

  // ---- reading --------------------------------------------------------------------------------

  /** "png", "jpeg" or "webp" by the file's first bytes, else "". */
  function sniff(bytes) {
    const b = bytes;
    const at = (i, s) => [...s].every((c, k) => b[i + k] === c.charCodeAt(0));
    if (b.length >= 8 && b[0] === 0x89 && at(1, "PNG\r\n")) return "png";
    if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return "jpeg";
    if (b.length >= 12 && at(0, "RIFF") && at(8, "WEBP")) return "webp";
    return "";
  }

  function bytesOf(blob) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result));
      reader.onerror = () => reject(reader.error || new Error("read failed"));
      reader.readAsArrayBuffer(blob);
    });
  }

  function decode(blob) {
    if (typeof window.createImageBitmap === "function") return window.createImageBitmap(blob);
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(blob);
      const img = new Image();
      img.onload = () => {
        URL.revokeObjectURL(url);
        resolve(img);
      };
      img.onerror = () => {
        URL.revokeObjectURL(url);
        reject(new Error("decode failed"));
      };
      img.src = url;
    });
  }

  /** The picture drawn at its cropping size (longer side at most 640 px). */
  function scaled(image) {
    const w = image.width || image.naturalWidth;
    const h = image.height || image.naturalHeight;
    if (!(w > 0 && h > 0)) throw new Error("empty picture");
    const size = C().fitted(w, h);
    const canvas = U().el("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const g = canvas.getContext("2d");
    g.imageSmoothingEnabled = true;
    g.imageSmoothingQuality = "high";
    g.drawImage(image, 0, 0, size.width, size.height);
    if (typeof image.close === "function") image.close();
    return canvas;
  }

  /** Reads a chosen file; → the crop dialog, or a toast that says why not. */
  async function fromFile(file, ctx) {
    if (file.size > MAX_BYTES) {
      toast("图片太大了（超过 20 MB），请换一张");
      return null;
    }
    let source;
    try {
      const head = await bytesOf(file.slice(0, 16));
      if (!sniff(head)) {
        toast("只支持 PNG、JPEG 或 WebP 图片");
        return null;
      }
      source = scaled(await decode(file));
    } catch (e) {
      console.warn("[usercenter] avatar read", e);
      toast(READ_FAILED);
      return null;
    }
    return openCrop(source, ctx);
  }

  // ---- the crop dialog ------------------------------------------------------------------------

  function encode(canvas) {
    return new Promise((resolve) => {
      try {
        canvas.toBlob((blob) => resolve(blob), "image/png");
      } catch (e) {
        console.warn("[usercenter] avatar encode", e);
        resolve(null);
      }
    });
  }

  /** The 512 × 512 PNG of the square around the circle, or null. */
  async function exportPng(source, st) {
    try {
      const sq = C().square(st);
      const out = U().el("canvas");
      out.width = C().OUT;
      out.height = C().OUT;
      const g = out.getContext("2d");
      g.imageSmoothingEnabled = true;
      g.imageSmoothingQuality = "high";
      g.drawImage(source, sq.x, sq.y, sq.side, sq.side, 0, 0, C().OUT, C().OUT);
      const blob = await encode(out);
      return blob ? await bytesOf(blob) : null;
    } catch (e) {
      console.warn("[usercenter] avatar export", e);
      return null;
    }
  }

  function openCrop(source, ctx) {
    const { html } = U();
    const V = C().VIEW;
    let st = C().start(source.width, source.height);
    let uploading = false;
    let paint = () => {};
    const handle = U().openModal({
      title: "调整头像",
      okLabel: "完成",
      cls: "uc-dialog uc-crop",
      bodyHtml: html`<div class="uc-crop-view" tabindex="0" role="img" aria-label="头像预览：拖动或用方向键调整位置，+ − 缩放">
          <canvas class="uc-crop-canvas" width="${V}" height="${V}"></canvas><div class="uc-crop-ring"></div></div>
        <div class="uc-crop-zoom">
          <button type="button" class="icon-btn" data-zoom="-10" aria-label="缩小">−</button>
          <input type="range" class="uc-crop-slider" min="0" max="100" step="1" value="0" aria-label="缩放">
          <button type="button" class="icon-btn" data-zoom="10" aria-label="放大">＋</button>
        </div>
        <p class="field-hint">拖动调整位置，滚轮或滑块缩放，圆形区域将成为头像。</p>`,
      onReady(node) {
        const view = node.querySelector(".uc-crop-view");
        const canvas = node.querySelector(".uc-crop-canvas");
        const slider = node.querySelector(".uc-crop-slider");
        const g = canvas.getContext && canvas.getContext("2d");
        paint = (moveSlider) => {
          if (g) {
            g.clearRect(0, 0, V, V);
            g.imageSmoothingQuality = "high";
            g.drawImage(source, st.left, st.top, st.w * st.s, st.h * st.s);
          }
          if (moveSlider) slider.value = String(C().sliderOf(st));
        };
        bindCrop(view, slider, node, (next, moveSlider) => {
          st = next(st);
          paint(moveSlider);
        });
        paint(true);
        view.focus();
      },
      onOk(node) {
        if (uploading) return false;
        const okBtn = node.querySelector("[data-act='ok']");
        uploading = true;
        return upload(source, st, okBtn).then((ok) => {
          uploading = false;
          if (ok) ctx.focusLater("avatar");
          return ok;
        });
      },
    });
    return handle;
  }

  /** Pointer drag, wheel, slider, the −/＋ buttons and arrow keys all change the view through
   * `change(fn, moveSlider)`. Listeners live on the dialog's own elements. */
  function bindCrop(view, slider, node, change) {
    let last = null;
    view.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      last = { x: e.clientX, y: e.clientY };
      if (view.setPointerCapture) view.setPointerCapture(e.pointerId);
    });
    view.addEventListener("pointermove", (e) => {
      if (!last) return;
      const dx = e.clientX - last.x;
      const dy = e.clientY - last.y;
      last = { x: e.clientX, y: e.clientY };
      change((st) => C().drag(st, dx, dy), false);
    });
    const end = () => (last = null);
    view.addEventListener("pointerup", end);
    view.addEventListener("pointercancel", end);
    view.addEventListener("wheel", (e) => {
      e.preventDefault();
      const box = view.getBoundingClientRect();
      // The dialog may be zoomed with the page: map the pointer into viewport pixels.
      const k = box.width ? C().VIEW / box.width : 1;
      change((st) => C().wheel(st, e.deltaY, (e.clientX - box.left) * k, (e.clientY - box.top) * k), true);
    }, { passive: false });
    slider.addEventListener("input", () => change((st) => C().fromSlider(st, slider.value), false));
    node.addEventListener("click", (e) => {
      const b = e.target.closest("[data-zoom]");
      if (b) change((st) => C().fromSlider(st, C().sliderOf(st) + Number(b.dataset.zoom)), true);
    });
    view.addEventListener("keydown", (e) => {
      const moves = { ArrowLeft: [KEY_STEP, 0], ArrowRight: [-KEY_STEP, 0], ArrowUp: [0, KEY_STEP], ArrowDown: [0, -KEY_STEP] };
      if (moves[e.key]) {
        e.preventDefault();
        change((st) => C().drag(st, moves[e.key][0], moves[e.key][1]), false);
      } else if (e.key === "+" || e.key === "=" || e.key === "-") {
        e.preventDefault();
        change((st) => C().fromSlider(st, C().sliderOf(st) + (e.key === "-" ? -10 : 10)), true);
      }
    });
  }

  async function upload(source, st, okBtn) {
    const bytes = await exportPng(source, st);
    if (!bytes) {
      toast("生成头像失败");
      return false;
    }
    const label = okBtn.textContent;
    [okBtn.textContent, okBtn.disabled] = ["上传中…", true];
    let r;
    try {
      r = await window.QM_CLOUD.uploadImage("/upload/avatar", bytes, "image/png");
    } catch (e) {
      r = { ok: false, error: (e && e.message) || "" };
    }
    if (!r || !r.ok || typeof r.path !== "string" || !r.path) {
      [okBtn.textContent, okBtn.disabled] = [label, false];
      toast((r && r.error) || "上传失败");
      return false;
    }
    window.QM_ACTIONS.setMineField("avatar", r.path);
    toast("头像已更新");
    return true;
  }

  window.QM_UC_AVATAR = { openSheet, pickFile, fromFile, sniff, exportPng, MAX_BYTES };
})();
