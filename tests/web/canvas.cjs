// SPDX-License-Identifier: GPL-3.0-or-later
// The program's screen as the page shows it. The canvas holds the screen enlarged by whole
// factors across and down: the middle pixel of each screen pixel's block is that pixel.
'use strict';

// The 320 x 200 screen's RGB bytes; blocks: how many pixels of the canvas differ from the
// first of their block (0 when it is enlarged with hard edges); size: the canvas's.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const across = canvas.width / 320, down = canvas.height / 200;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = [];
    for (let y = 0; y < 200; ++y) {
      for (let x = 0; x < 320; ++x) {
        const at = (((y * down + (down >> 1)) * canvas.width) + x * across + (across >> 1)) * 4;
        rgb.push(data[at], data[at + 1], data[at + 2]);
      }
    }
    let blocks = 0;
    for (let i = 0; i < data.length; i += 4) {
      const px = (i / 4) % canvas.width, py = Math.floor(i / 4 / canvas.width);
      const first = ((py - (py % down)) * canvas.width + px - (px % across)) * 4;
      if (data[i] !== data[first] || data[i + 1] !== data[first + 1] || data[i + 2] !== data[first + 2]) ++blocks;
    }
    return { rgb, blocks, size: [canvas.width, canvas.height] };
  });
}

async function canvasRgb(page) {
  return Buffer.from((await canvasPixels(page)).rgb);
}

module.exports = { canvasPixels, canvasRgb };
