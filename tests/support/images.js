"use strict";
// Picture files for upload tests, made here so that no binary fixture is kept in the repository:
// real PNGs of any size (huge ones too), written with Node's zlib.
const zlib = require("node:zlib");

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(data, zlib.crc32(head.subarray(4))), 0);
  return Buffer.concat([head, data, crc]);
}

/**
 * png({ width, height, gray, pixel(x, y) → [r, g, b, a] or gray value, level }) → Buffer.
 * Without `pixel` every byte is `fill` (default 0). `level` 0 stores the rows uncompressed, which
 * makes a file as large as its pixels.
 */
function png({ width, height, gray = false, pixel, fill = 0, level = 6 }) {
  const channels = gray ? 1 : 4;
  const row = width * channels + 1;
  const raw = Buffer.alloc(row * height, fill);
  for (let y = 0; y < height; y++) {
    raw[y * row] = 0; // filter: none
    if (!pixel) continue;
    for (let x = 0; x < width; x++) {
      const v = pixel(x, y);
      if (gray) raw[y * row + 1 + x] = v;
      else for (let c = 0; c < 4; c++) raw[y * row + 1 + x * 4 + c] = v[c];
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = gray ? 0 : 6; // colour type: grey or RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

module.exports = { png };
