// First paint of the full cut-set table with 100000 cut sets in the real window (./fullsetDialog.mjs:
// the real `tovra --automation` under Xvfb through WebKitWebDriver, a tree of 100000 minimal cut
// sets computed and the analysis view shown): several times, clicks "查看全部" and times the click
// to the first frame painted after it; then a search typed into the open table and scroll steps of
// one screen per frame. Prints milliseconds.
// A benchmark, not a test: `node bench/fullset-paint.mjs` after `make build` (run by `make bench`).
import { DIALOG_PAGE, stats, withFullSets } from "./fullsetDialog.mjs";

const RUNS = Number(process.env.FULLSET_BENCH_RUNS ?? 10);

const row = (name, st) =>
  `${name.padEnd(34)} n ${String(st.n).padStart(3)}  p50 ${st.p50.toFixed(1).padStart(6)}  p95 ${st.p95.toFixed(1).padStart(6)}  max ${st.max.toFixed(1).padStart(6)}  mean ${st.mean.toFixed(1).padStart(6)}`;

await withFullSets(undefined, async (s, cuts) => {
  const answer = await s.call(
    `${DIALOG_PAGE}
    const runs = args[0];
    const open = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      open.push((await openDialog()) - t0);
      await closeDialog();
    }
    await openDialog();
    const search = [];
    for (const text of ['x', 'x1', 'x12', 'x1', 'x', '', 'x3', 'x33', 'x3', '']) search.push(await keystroke(text));
    const scroller = document.querySelector('[data-testid=setrows-scroll]');
    const scroll = [];
    let last = await frame();
    for (let i = 1; i <= 120; i++) {
      scroller.scrollTop = i * 460;
      scroller.dispatchEvent(new Event('scroll'));
      const now = await frame();
      scroll.push(now - last);
      last = now;
    }
    const rows = document.querySelectorAll('[data-testid=setrow]').length;
    return { open, search, scroll, rows, footer: document.querySelector('[data-testid=fullset-footer]').textContent };`,
    [RUNS],
  );
  console.log(`full cut-set table in the real window: ${cuts} cut sets (${answer.footer}), ${answer.rows} rows drawn`);
  console.log(row("click to first paint (ms)", stats(answer.open)));
  console.log(row("search keystroke to paint (ms)", stats(answer.search)));
  console.log(row("scroll one screen: frame (ms)", stats(answer.scroll)));
});
