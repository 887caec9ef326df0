// @vitest-environment jsdom
// A selection on the canvas renders the parts of the frame that show it (the properties panel and
// the status bar) and no other: each part is wrapped in a profiler that counts its commits.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Profiler, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PropertiesPanel } from "../panels";
import { ResultsPanel } from "../results";
import { selectMany, selectPath, useUiStore } from "../store";
import { openWith, smallTree, useStoreTestBed } from "../store/storeTestBed";
import { MainToolbar } from "./MainToolbar";
import { StatusBar } from "./StatusBar";
import { TabBar } from "./TabBar";

useStoreTestBed();
const initialUi = useUiStore.getState();
beforeEach(() => useUiStore.setState(initialUi, true));
afterEach(cleanup);

const PARTS: [string, () => ReactNode][] = [
  ["tabs", () => <TabBar />],
  ["toolbar", () => <MainToolbar />],
  ["results", () => <ResultsPanel />],
  ["panel", () => <PropertiesPanel />],
  ["status", () => <StatusBar />],
];

/**
 * Renders every part in its own profiler and lets what the mount started settle (the assistant's
 * key lookup); answers the commits counted per part so far.
 */
async function renderFrame(): Promise<Record<string, number>> {
  const commits: Record<string, number> = {};
  render(
    <>
      {PARTS.map(([name, part]) => (
        <Profiler key={name} id={name} onRender={() => (commits[name] = (commits[name] ?? 0) + 1)}>
          {part()}
        </Profiler>
      ))}
    </>,
  );
  await act(() => new Promise((done) => setTimeout(done, 0)));
  return commits;
}

/** The commits of each part during `step`. */
function commitsDuring(commits: Record<string, number>, step: () => void): Record<string, number> {
  const before = { ...commits };
  act(step);
  return Object.fromEntries(PARTS.map(([name]) => [name, (commits[name] ?? 0) - (before[name] ?? 0)]));
}

describe("a selection renders only what shows it", () => {
  it.each([
    ["a first node", null, () => selectPath(["T", "M1", "X1"])],
    ["another node", ["T", "M1", "X1"], () => selectPath(["T", "X3"])],
    ["several nodes", ["T", "M1", "X1"], () => selectMany([["T", "M1", "X2"], ["T", "X3"]])],
    ["nothing", ["T", "M1", "X1"], () => selectPath(null)],
  ] as const)("selecting %s: the panel and the status bar once, tabs, toolbar and results never", async (_, from, step) => {
    openWith(smallTree());
    const commits = await renderFrame();
    // The status bar's first selection after its mount commits twice; the counts are of later ones.
    act(() => selectPath(["T", "M1"]));
    act(() => selectPath(from ? [...from] : null));
    expect(commitsDuring(commits, step)).toEqual({ tabs: 0, toolbar: 0, results: 0, panel: 1, status: 1 });
  });

  it("with the event table shown, a selection renders no table row", async () => {
    openWith(smallTree());
    const commits = await renderFrame();
    fireEvent.click(screen.getByTestId("results-tab-events"));
    expect(screen.getByTestId("evrow-X1")).toBeTruthy();
    expect(commitsDuring(commits, () => selectPath(["T", "X3"])).results).toBe(0);
  });
});
