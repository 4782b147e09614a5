// The results view, read from the report's bytes (velta.txt) and nothing
// else: one line for every number from 1 to N, "TEXT= k " or "<none>= k ",
// each ending in CR LF, with the square root as byte 251 of code page 437.

const kRootByte = 251;
const kRootSign = '\u221a';
const kUnsolved = '<none>';
const kPerRow = 100;
// The rows of the largest run, N = 8192.
const kMostRows = Math.ceil(8192 / kPerRow);
// Room around the cells for the ring of a chosen cell at the edge.
const kMargin = 4;

// The report as text to read: its bytes are ASCII but for the root sign.
export function reportText(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
  }
  return text.replaceAll(String.fromCharCode(kRootByte), kRootSign);
}

// The report to read in a browser or an editor: the same bytes with each 251
// written as U+221A in UTF-8, nothing else changed.
export function reportUtf8(bytes) {
  let roots = 0;
  for (const byte of bytes) if (byte === kRootByte) roots += 1;
  const copy = new Uint8Array(bytes.length + 2 * roots);
  let at = 0;
  for (const byte of bytes) {
    if (byte === kRootByte) {
      copy.set([0xe2, 0x88, 0x9a], at);
      at += 3;
    } else {
      copy[at++] = byte;
    }
  }
  return copy;
}

// expressions[k] is the expression of k, or null when none was found.
export function readReport(bytes) {
  const lines = reportText(bytes).split('\r\n');
  if (lines[lines.length - 1] === '') lines.pop();
  const expressions = [null];
  let found = 0;
  for (const line of lines) {
    const mark = line.lastIndexOf('=');
    const text = line.slice(0, mark);
    if (text === kUnsolved) {
      expressions.push(null);
    } else {
      expressions.push(text);
      found += 1;
    }
  }
  return { count: lines.length, found, expressions };
}

// The answer of the find box for what was typed there.
export function lookUp(report, typed) {
  const text = typed.trim();
  if (!/^\d+$/.test(text)) return `Type a whole number from 1 to ${report.count}.`;
  const n = Number(text);
  if (n < 1 || n > report.count) return `${n} lies outside 1 to ${report.count}, the numbers of this run.`;
  const expression = report.expressions[n];
  return expression === null ? `No expression of four 4s was found for ${n}.` : `${n} = ${expression}`;
}

// Builds the view into the results section and returns it for the lookups.
export function showResults(report, parts) {
  const { found, findForm, find, lookup, picture, cell, table } = parts;
  found.textContent = `${report.found} of ${report.count} numbers have an expression; ${report.count - report.found} have none.`;
  fillTable(report, table);
  const grid = new Picture(report, picture, cell);
  findForm.onsubmit = (event) => {
    event.preventDefault();
    lookup.textContent = lookUp(report, find.value);
    const n = Number(find.value.trim());
    if (Number.isInteger(n) && n >= 1 && n <= report.count) grid.select(n);
    showRow(table, n);
  };
  lookup.textContent = '';
  return grid;
}

// The table's row of n, brought into its box and marked; none for a number
// without an expression.
function showRow(table, n) {
  for (const row of table.querySelectorAll('tr.chosen')) row.classList.remove('chosen');
  const row = table.querySelector(`tbody tr[data-n="${n}"]`);
  if (!row) return;
  row.classList.add('chosen');
  const box = table.parentElement;
  box.scrollTop = row.offsetTop - box.clientHeight / 2;
}

function fillTable(report, table) {
  const body = document.createElement('tbody');
  for (let n = 1; n <= report.count; ++n) {
    const expression = report.expressions[n];
    if (expression === null) continue;
    const row = document.createElement('tr');
    row.dataset.n = String(n);
    const number = document.createElement('td');
    number.textContent = String(n);
    const text = document.createElement('td');
    text.textContent = expression;
    row.append(number, text);
    body.append(row);
  }
  table.tBodies[0].replaceWith(body);
}

// All N numbers as small cells, 100 a row: solved and unsolved told apart at a
// glance. One tab stop; the arrow keys move the chosen cell inside it.
class Picture {
  constructor(report, canvas, caption) {
    this.report = report;
    this.canvas = canvas;
    this.caption = caption;
    this.chosen = 0;
    this.draw();
    canvas.onpointermove = (event) => this.show(this.cellAt(event));
    canvas.onpointerdown = (event) => this.select(this.cellAt(event));
    canvas.onkeydown = (event) => this.key(event);
    canvas.onfocus = () => {
      if (this.chosen === 0) this.select(1);
    };
  }

  draw() {
    const { canvas, report } = this;
    // As large as the width allows, up to the cells of N = 8192 filling
    // three quarters of the screen's height.
    const rows = Math.ceil(report.count / kPerRow);
    // Where the table stands beside the picture it keeps 22rem of the width.
    const views = canvas.closest('#views');
    const beside = getComputedStyle(views).display === 'flex';
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
    const width = Math.max(200, views.clientWidth - (beside ? 22 * rem : 0));
    const fit = Math.min(
      Math.floor((width - 2 * kMargin) / kPerRow),
      Math.floor((window.innerHeight * 0.75) / kMostRows),
    );
    this.size = Math.max(2, Math.min(12, fit));
    const scale = window.devicePixelRatio || 1;
    const cssWidth = kPerRow * this.size + 2 * kMargin;
    const cssHeight = rows * this.size + 2 * kMargin;
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
    canvas.width = Math.round(cssWidth * scale);
    canvas.height = Math.round(cssHeight * scale);
    const context = canvas.getContext('2d');
    context.setTransform(scale, 0, 0, scale, 0, 0);
    const style = getComputedStyle(canvas);
    const solved = style.getPropertyValue('--solved');
    const unsolved = style.getPropertyValue('--unsolved');
    const gap = this.size > 3 ? 1 : 0;
    // One pass per colour: a canvas pays for each change of its fill.
    for (const [colour, wanted] of [
      [unsolved, false],
      [solved, true],
    ]) {
      context.fillStyle = colour;
      for (let n = 1; n <= report.count; ++n) {
        if ((report.expressions[n] !== null) !== wanted) continue;
        const [x, y] = this.place(n);
        context.fillRect(x, y, this.size - gap, this.size - gap);
      }
    }
    if (this.chosen > 0) this.mark(this.chosen);
  }

  place(n) {
    return [kMargin + ((n - 1) % kPerRow) * this.size, kMargin + Math.floor((n - 1) / kPerRow) * this.size];
  }

  cellAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const column = Math.floor((event.clientX - box.left - kMargin) / this.size);
    const row = Math.floor((event.clientY - box.top - kMargin) / this.size);
    const n = row * kPerRow + column + 1;
    return column >= 0 && column < kPerRow && n >= 1 && n <= this.report.count ? n : 0;
  }

  show(n) {
    if (n === 0) return;
    const expression = this.report.expressions[n];
    this.caption.textContent = expression === null ? `${n}: none found` : `${n} = ${expression}`;
  }

  select(n) {
    if (n === 0) return;
    const before = this.chosen;
    this.chosen = n;
    if (before > 0) this.draw();
    else this.mark(n);
    this.show(n);
  }

  // A ring around the chosen cell, wide enough to be found among 8192.
  mark(n) {
    const context = this.canvas.getContext('2d');
    const [x, y] = this.place(n);
    const width = Math.max(2, Math.round(this.size / 3));
    context.strokeStyle = getComputedStyle(this.canvas).getPropertyValue('--cell');
    context.lineWidth = width;
    context.strokeRect(x - width / 2, y - width / 2, this.size + width, this.size + width);
  }

  key(event) {
    const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -kPerRow, ArrowDown: kPerRow };
    let n = this.chosen || 1;
    if (event.key in steps) n += steps[event.key];
    else if (event.key === 'Home') n = 1;
    else if (event.key === 'End') n = this.report.count;
    else return;
    event.preventDefault();
    this.select(Math.min(this.report.count, Math.max(1, n)));
  }
}
