/* A check-in photo made ready for upload with the web view's own decoder and canvas: at most 1600
 * pixels wide, transparent parts on white, JPEG at quality 0.88. Files that are too large, not a
 * picture or broken give a short reason instead, and nothing blocks the page: the size is checked
 * before the pixels are decoded, and decoding runs off the main thread where the engine can. */
(function () {
  "use strict";

  const MAX_WIDTH = 1600;
  const QUALITY = 0.88;
  const MAX_BYTES = 20 * 1024 * 1024;
  const MAX_PIXELS = 50000000;

  const TOO_LARGE = "图片太大（超过 20 MB），换一张试试";
  const TOO_MANY_PIXELS = "图片尺寸太大（超过 5000 万像素），换一张试试";
  const UNREADABLE = "图片读取失败";
  const UNPROCESSABLE = "图片处理失败";

  /** Output size for a picture of width × height: scaled down to the width limit, never up, each
   *  side rounded and at least one pixel. */
  function scaledSize(width, height) {
    const scale = Math.min(1, MAX_WIDTH / width);
    return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
  }

  /** Whether JPEG bytes run to their end marker. A file cut short (a broken-off download) still
   *  decodes in browsers, as a picture whose lower part is grey; it is refused instead. Bytes of
   *  other formats answer true: their decoder judges them. The marker segments before the first
   *  scan are skipped by their lengths, so the end marker of an embedded thumbnail never counts;
   *  inside the scan data a 0xFF byte is always escaped, so 0xFF 0xD9 is the real end. */
  function jpegComplete(b) {
    if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return true;
    let i = 2;
    for (;;) {
      if (i + 1 >= b.length || b[i] !== 0xff) return false;
      const marker = b[i + 1];
      if (marker === 0xff) {
        i++; // fill byte
        continue;
      }
      if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
        i += 2; // markers without a length
        continue;
      }
      if (marker === 0xd9 || i + 3 >= b.length) return false; // ends before any picture data
      i += 2 + ((b[i + 2] << 8) | b[i + 3]);
      if (marker === 0xda) break;
    }
    for (let j = i; j + 1 < b.length; j++) if (b[j] === 0xff && b[j + 1] === 0xd9) return true;
    return false;
  }

  /** Loads the file's header into an image element; rejects for anything that is not a picture. */
  function loadImage(file) {
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(file);
      const img = new Image();
      const done = (ok) => {
        img.onload = img.onerror = null;
        if (ok) resolve({ img, url });
        else {
          URL.revokeObjectURL(url);
          reject(new Error("not an image"));
        }
      };
      img.onload = () => done(true);
      img.onerror = () => done(false);
      img.src = url;
    });
  }

  function encode(canvas) {
    return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", QUALITY));
  }

  /** { ok: true, blob, width, height } or { ok: false, error } for a chosen file. */
  async function toJpeg(file) {
    if (!file || typeof file.size !== "number") return { ok: false, error: UNREADABLE };
    if (file.size > MAX_BYTES) return { ok: false, error: TOO_LARGE };
    let loaded;
    try {
      if (!jpegComplete(new Uint8Array(await file.arrayBuffer()))) return { ok: false, error: UNREADABLE };
      loaded = await loadImage(file);
    } catch (e) {
      return { ok: false, error: UNREADABLE };
    }
    const { img, url } = loaded;
    try {
      const w = img.naturalWidth;
      const h = img.naturalHeight;
      if (!w || !h) return { ok: false, error: UNREADABLE };
      if (w * h > MAX_PIXELS) return { ok: false, error: TOO_MANY_PIXELS };
      try {
        if (typeof img.decode === "function") await img.decode();
      } catch (e) {
        return { ok: false, error: UNREADABLE }; // the header read, the pixels did not
      }
      const size = scaledSize(w, h);
      try {
        const canvas = document.createElement("canvas");
        canvas.width = size.width;
        canvas.height = size.height;
        const ctx = canvas.getContext("2d");
        ctx.fillStyle = "#ffffff";
        ctx.fillRect(0, 0, size.width, size.height);
        ctx.imageSmoothingQuality = "high";
        ctx.drawImage(img, 0, 0, size.width, size.height);
        const blob = await encode(canvas);
        if (!blob || !blob.size) return { ok: false, error: UNPROCESSABLE };
        return { ok: true, blob, width: size.width, height: size.height };
      } catch (e) {
        return { ok: false, error: UNPROCESSABLE };
      }
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  window.QM_CHECKIN_PHOTO = Object.freeze({ MAX_WIDTH, QUALITY, MAX_BYTES, MAX_PIXELS, scaledSize, jpegComplete, toJpeg });
})();
