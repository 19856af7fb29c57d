// The modern page's style sheet and script.
//
// The script reads only what the page says: a cell's data-v (bytes, seconds) when it has one,
// else its text; a row of class "dir" is a folder and stays before the files. Sorting is
// stable, so rows that tie keep the order they were written in.
#include "mainform/ModernStyle.h"

// Colours are custom properties on :root, which the dark scheme redefines. The sheet itself never
// sets --page; where it is unset, --bg stands in, and the dark body rule ignores it, so that rule
// must come after the general one. On narrow screens a row becomes a grid: name across the top,
// time and size side by side below it, then the description. The [hidden] rule is needed there,
// since the browser's own rule for that attribute would lose to the grid display and filtered rows
// would stay visible. The narrow block comes last so that it wins over equally specific rules.
const std::string_view kModernStyle = R"CSS(:root{color-scheme:light dark;--fg:#1d2127;--muted:#5b6370;--bg:#eef1f5;--surface:#fff;--line:#dfe3e8;--link:#0b57d0;--visited:#6b3fb8;--hover:#f2f5f9;font-family:system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;line-height:1.45}
@media (prefers-color-scheme:dark){:root{--fg:#e4e7eb;--muted:#9aa3ae;--bg:#101317;--surface:#1a1e24;--line:#2e343c;--link:#8ab4f8;--visited:#c6a6ff;--hover:#232930}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;padding:1.5rem 1rem;color:var(--fg);background-color:var(--page,var(--bg));background-attachment:fixed}
@media (prefers-color-scheme:dark){body{background-color:var(--bg)}}
main{max-width:75rem;margin:0 auto;padding:1.25rem 1.5rem;background:var(--surface);border:1px solid var(--line);border-radius:.6rem}
h1{font-size:1.4rem;font-weight:600;line-height:1.3;margin:0 0 1rem;overflow-wrap:anywhere}
h1 .sep{color:var(--muted);font-weight:400}
a{color:var(--link)}
a:visited{color:var(--visited)}
table{width:100%;border-collapse:collapse}
th,td{padding:.45rem .6rem;text-align:left;vertical-align:top;border-bottom:1px solid var(--line)}
th{font-size:.85rem;font-weight:600;color:var(--muted);white-space:nowrap}
th button{font:inherit;color:inherit;background:none;border:0;padding:0;cursor:pointer}
th button:hover{color:var(--fg)}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
th.size,td.size{text-align:right}
.size,.time{white-space:nowrap;font-variant-numeric:tabular-nums}
.time,.desc{color:var(--muted)}
td.name{overflow-wrap:anywhere}
td.name a{text-decoration:none}
td.name a:hover,td.name a:focus{text-decoration:underline}
td.name img{vertical-align:-.2em;margin-right:.5rem}
#rows tr:hover,.up tr:hover{background:var(--hover)}
.desc{overflow-wrap:anywhere;white-space:pre-wrap}
.desc.lines{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.8rem;line-height:1.15}
.tools{margin:0 0 .75rem}
.tools input{font:inherit;color:inherit;background:var(--bg);border:1px solid var(--line);border-radius:.35rem;padding:.3rem .55rem;margin-left:.4rem;width:16rem;max-width:60%}
.counts{color:var(--muted);font-size:.9rem;margin:.8rem 0 0}
.readme{margin:0 0 1.25rem;padding:0 0 .5rem;border-bottom:1px solid var(--line);overflow-wrap:anywhere}
.readme h2{font-size:1.2rem}
.readme h3,.readme h4,.readme h5,.readme h6{font-size:1rem}
.readme pre{white-space:pre-wrap;font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.85rem}
.readme code{font-size:.9em}
[hidden]{display:none!important}
@media (max-width:40em){
body{padding:.5rem}
main{padding:.75rem}
h1,.readme h2{font-size:1.15rem}
thead tr{display:flex;flex-wrap:wrap;gap:.25rem 1rem;border-bottom:1px solid var(--line)}
thead th{border:0;padding:.25rem 0}
tbody tr{display:grid;grid-template-columns:1fr auto;gap:0 1rem;padding:.45rem 0;border-bottom:1px solid var(--line)}
tbody td{border:0;padding:0}
td.name{grid-column:1/-1}
td.time{grid-column:1;grid-row:2;font-size:.85rem}
td.size{grid-column:2;grid-row:2;font-size:.85rem}
td.desc{grid-column:1/-1}
td:empty{display:none}
.tools input{width:100%;max-width:none;margin:.25rem 0 0}
}
)CSS";

// The row list is taken once, at the start. Each sort works on a copy of it, so ties fall back to
// the written order and not to the previous sort. Folders are compared before direction is
// applied, so they lead in descending order too. Two numbers are subtracted; any other pair is
// compared as text, with "file2" before "file10". A heading's first click sorts ascending, the
// next descending. The filter looks for every word in columns 0 and 3; an empty filter has no
// words and shows all rows. Without the filter elements, sorting still works.
const std::string_view kModernScript = R"JS((function () {
"use strict";
var table = document.getElementById("list"), body = document.getElementById("rows");
if (!table || !body || !table.tHead) return;
var heads = table.tHead.rows[0].cells, rows = [].slice.call(body.rows);
var names = new Intl.Collator(document.documentElement.lang || undefined, {numeric: true});
function key(row, column) {
  var cell = row.cells[column], value = cell && cell.getAttribute("data-v");
  return value === null || value === undefined ? (cell ? cell.textContent : "") : Number(value);
}
function sortBy(column, direction) {
  var sorted = rows.slice().sort(function (a, b) {
    var folderA = a.classList.contains("dir"), folderB = b.classList.contains("dir");
    if (folderA !== folderB) return folderA ? -1 : 1;
    var x = key(a, column), y = key(b, column);
    if (typeof x === "number" && typeof y === "number") return direction * (x - y);
    return direction * names.compare(String(x), String(y));
  });
  var pieces = document.createDocumentFragment();
  sorted.forEach(function (row) { pieces.appendChild(row); });
  body.appendChild(pieces);
  [].forEach.call(heads, function (head, i) {
    if (i === column) head.setAttribute("aria-sort", direction > 0 ? "ascending" : "descending");
    else head.removeAttribute("aria-sort");
  });
}
[].forEach.call(heads, function (head, column) {
  var button = document.createElement("button");
  button.type = "button";
  while (head.firstChild) button.appendChild(head.firstChild);
  head.appendChild(button);
  button.addEventListener("click", function () {
    sortBy(column, head.getAttribute("aria-sort") === "ascending" ? -1 : 1);
  });
});
var tools = document.getElementById("tools"), filter = document.getElementById("filter");
if (!tools || !filter) return;
tools.hidden = false;
filter.addEventListener("input", function () {
  var words = filter.value.toLocaleLowerCase().split(/\s+/).filter(Boolean);
  rows.forEach(function (row) {
    var text = (key(row, 0) + " " + key(row, 3)).toLocaleLowerCase();
    row.hidden = !words.every(function (word) { return text.indexOf(word) >= 0; });
  });
});
})();
)JS";
