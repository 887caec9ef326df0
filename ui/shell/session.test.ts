import { afterEach, describe, expect, it, vi } from "vitest";
import { freshProject } from "../document";
import { docOf, newTab, openDocTab, openPath, serializeProject, useDocumentStore } from "../store";
import { bed, flush, useStoreTestBed } from "../store/storeTestBed";
import { restoreSession, saveSession, SESSION_KEY, watchSession } from "./session";

useStoreTestBed();
afterEach(() => vi.useRealTimers());

const file = (path: string, name: string) => bed.files.set(path, serializeProject(freshProject(name)));
const entry = () => JSON.parse(localStorage.getItem(SESSION_KEY) ?? "null");
const tabs = () => {
  const s = useDocumentStore.getState();
  return s.order.map((id) => ({ path: docOf(id)?.filePath, active: id === s.activeId, dirty: docOf(id)?.dirty }));
};

describe("the restore entry", () => {
  it("lists the open files in tab order with the active one's position, untitled tabs left out", async () => {
    file("/d/a.tov", "A");
    file("/d/b.tov", "B");
    newTab();
    await openPath("/d/a.tov");
    newTab();
    await openPath("/d/b.tov");
    saveSession();
    expect(entry()).toEqual({ paths: ["/d/a.tov", "/d/b.tov"], activeIndex: 1 });
    useDocumentStore.setState({ activeId: useDocumentStore.getState().order[2] }); // untitled
    saveSession();
    expect(entry().activeIndex).toBe(0);
  });

  it("is the empty entry with only untitled tabs or none", () => {
    newTab();
    saveSession();
    expect(entry()).toEqual({ paths: [], activeIndex: 0 });
  });

  it("is written 400 ms after the last change", () => {
    vi.useFakeTimers();
    const stop = watchSession();
    newTab();
    vi.advanceTimersByTime(300);
    newTab();
    vi.advanceTimersByTime(300);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    vi.advanceTimersByTime(100);
    expect(entry()).toEqual({ paths: [], activeIndex: 0 });
    // Stopping cancels a pending write.
    localStorage.setItem(SESSION_KEY, "x");
    newTab();
    stop();
    vi.advanceTimersByTime(1000);
    expect(localStorage.getItem(SESSION_KEY)).toBe("x");
  });
});

describe("restoring the previous run's tabs", () => {
  it("skips unreadable files quietly and leaves the recent files alone", async () => {
    file("/d/b.tov", "B");
    file("/d/c.tov", "C");
    localStorage.setItem(SESSION_KEY, JSON.stringify({ paths: ["/d/gone.tov", "/d/b.tov", "/d/c.tov"], activeIndex: 1 }));
    await restoreSession();
    // The active index counts among the restored tabs.
    expect(tabs()).toEqual([
      { path: "/d/b.tov", active: false, dirty: false },
      { path: "/d/c.tov", active: true, dirty: false },
    ]);
    expect(bed.toasts).toEqual([]);
    expect(useDocumentStore.getState().recentFiles).toEqual([]);
  });

  it.each([
    ["an index past the end makes the last tab active", { paths: ["/d/b.tov", "/d/c.tov"], activeIndex: 9 }, 1],
    ["a missing index counts as 0", { paths: ["/d/b.tov", "/d/c.tov"] }, 0],
    ["a negative index counts as 0", { paths: ["/d/b.tov", "/d/c.tov"], activeIndex: -3 }, 0],
    ["entries that are not texts are left out", { paths: [7, "/d/c.tov", null], activeIndex: 0 }, 0],
  ])("%s", async (_, stored, active) => {
    file("/d/b.tov", "B");
    file("/d/c.tov", "C");
    localStorage.setItem(SESSION_KEY, JSON.stringify(stored));
    await restoreSession();
    expect(tabs().findIndex((t) => t.active)).toBe(active);
  });

  it.each([
    ["no entry", null],
    ["text that is not JSON", "{"],
    ["paths that are not a list", JSON.stringify({ paths: "/d/b.tov" })],
    ["a list without texts", JSON.stringify({ paths: [1, 2] })],
    ["only unreadable files", JSON.stringify({ paths: ["/d/gone.tov"] })],
  ])("changes nothing with %s", async (_, stored) => {
    file("/d/b.tov", "B");
    if (stored !== null) localStorage.setItem(SESSION_KEY, stored);
    await restoreSession();
    expect(tabs()).toEqual([]);
  });

  it("is dropped when a document opens while it reads", async () => {
    file("/d/b.tov", "B");
    file("/d/handed.tov", "H");
    localStorage.setItem(SESSION_KEY, JSON.stringify({ paths: ["/d/b.tov"], activeIndex: 0 }));
    const restoring = restoreSession();
    openDocTab(freshProject("H"), "/d/handed.tov");
    await restoring;
    expect(tabs().map((t) => t.path)).toEqual(["/d/handed.tov"]);
  });

  it("leaves a document opened after it beside the restored tabs", async () => {
    file("/d/b.tov", "B");
    localStorage.setItem(SESSION_KEY, JSON.stringify({ paths: ["/d/b.tov"], activeIndex: 0 }));
    await restoreSession();
    await flush();
    await openPath("/d/b.tov");
    expect(tabs().map((t) => t.path)).toEqual(["/d/b.tov"]);
  });
});
