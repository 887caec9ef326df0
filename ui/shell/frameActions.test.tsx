// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshProject } from "../document";
import { setNativeBridge, type NativeBridge } from "../native";
import { docOf, openDocTab, rename, selectPath, serializeProject, setStoreServices, useDocumentStore, useUiStore } from "../store";
import { bed, flush, useStoreTestBed } from "../store/storeTestBed";
import { useAiDebugLog } from "../assistant/debugLog";
import { createClickCounter } from "./AboutDialog";
import { answerCloseRequest, useCloseQuestion } from "./closeGuard";
import { handleFrameKey, openPendingFiles, runMenuAction } from "./programEvents";
import { handleTabKey, TabBar } from "./TabBar";
import { ToastHost } from "./ToastHost";

useStoreTestBed();
const initialUi = useUiStore.getState();
beforeEach(() => useUiStore.setState(initialUi, true));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const state = () => useDocumentStore.getState();
const activeIndex = () => state().order.indexOf(state().activeId);
const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { cancelable: true, ...init });

/** A bridge double that records commands and answers take_pending_open_files from a list. */
function recordingBridge(pending: unknown, calls: string[]): NativeBridge {
  return {
    invoke: <T,>(cmd: string, args: Record<string, unknown> = {}) => {
      calls.push(cmd);
      if (cmd === "take_pending_open_files") return pending instanceof Error ? Promise.reject(pending.message) : Promise.resolve(pending as T);
      if (cmd === "read_file") {
        const path = String(args.path);
        return bed.files.has(path) ? Promise.resolve(bed.files.get(path) as T) : Promise.reject("No such file");
      }
      return Promise.resolve(null as T);
    },
    listen: async () => () => {},
    channel: (onmessage) => ({ onmessage }),
  };
}

const tabTitles = () => screen.queryAllByTestId("tab-title").map((e) => e.textContent);

describe("documents handed over by the program", () => {
  it("opens every path in order; the bad ones are named in one toast and the others still open", async () => {
    bed.files.set("/d/a.tov", serializeProject(freshProject("A")));
    bed.files.set("/d/c.tov", serializeProject(freshProject("C")));
    setNativeBridge(recordingBridge(["/d/a.tov", "/d/gone.tov", "/d/c.tov", "/d/bad.tovra", "/d/a.tov"], []));
    await openPendingFiles();
    expect(state().order.map((id) => docOf(id)?.filePath)).toEqual(["/d/a.tov", "/d/c.tov"]);
    // The repeated path activated its tab.
    expect(activeIndex()).toBe(0);
    expect(bed.toasts).toEqual(["打不开「gone」、「bad」：文件已损坏或不存在"]);
  });

  it("ends quietly when the queue cannot be taken", async () => {
    setNativeBridge(recordingBridge(new Error("broken"), []));
    await openPendingFiles();
    expect(state().order).toEqual([]);
    expect(bed.toasts).toEqual([]);
  });
});

describe("menu actions and the frame's keys", () => {
  it("export opens the dialog only while a document is open", () => {
    runMenuAction("export");
    expect(useUiStore.getState().exportOpen).toBe(false);
    runMenuAction("new");
    runMenuAction("export");
    expect(useUiStore.getState().exportOpen).toBe(true);
  });

  it.each([
    ["new", () => state().order.length === 1],
    ["about", () => useUiStore.getState().aboutOpen],
    ["help:usage", () => useUiStore.getState().helpOpen && useUiStore.getState().helpSection === "usage"],
    ["help:privacy", () => useUiStore.getState().helpSection === "privacy"],
    ["help:terms", () => useUiStore.getState().helpSection === "terms"],
  ])("%s acts", (id, done) => {
    runMenuAction(id);
    expect(done()).toBe(true);
  });

  it("ignores other payloads and a save with no tab open", () => {
    const before = { docs: state(), ui: useUiStore.getState() };
    for (const id of ["bogus", "", 42, null, "New", "save"]) runMenuAction(id);
    expect(state()).toBe(before.docs);
    expect(useUiStore.getState()).toBe(before.ui);
  });

  it("opens the website through open_url", async () => {
    const calls: string[] = [];
    setNativeBridge(recordingBridge([], calls));
    runMenuAction("website");
    await flush();
    expect(calls).toEqual(["open_url"]);
  });

  it.each([
    [{ key: "n", ctrlKey: true }, true],
    [{ key: "N", ctrlKey: true }, true],
    [{ key: "n", ctrlKey: true, shiftKey: true }, false],
    [{ key: "n", ctrlKey: true, altKey: true }, false],
    [{ key: "n", ctrlKey: true, metaKey: true }, false],
    [{ key: "n" }, false],
  ])("Ctrl+N %j opens a tab: %s", (init, opens) => {
    const e = key(init);
    expect(handleFrameKey(e)).toBe(opens);
    expect(e.defaultPrevented).toBe(opens);
    expect(state().order.length).toBe(opens ? 1 : 0);
  });
});

describe("tab keys", () => {
  it("switches, wraps and passes a key with no tab at its place on", () => {
    for (let i = 0; i < 4; i++) openDocTab(freshProject("P" + i));
    const steps: [KeyboardEventInit, number, boolean][] = [
      [{ key: "1", ctrlKey: true }, 0, true],
      [{ key: "Tab", ctrlKey: true, shiftKey: true }, 3, true],
      [{ key: "Tab", ctrlKey: true }, 0, true],
      [{ key: "Unidentified", code: "Tab", ctrlKey: true, shiftKey: true }, 3, true],
      [{ key: "3", metaKey: true }, 2, true],
      [{ key: "5", ctrlKey: true }, 2, false],
      [{ key: "Tab" }, 2, false],
    ];
    for (const [init, want, taken] of steps) {
      const e = key(init);
      expect(handleTabKey(e)).toBe(taken);
      expect(e.defaultPrevented).toBe(taken);
      expect(activeIndex()).toBe(want);
    }
    handleTabKey(key({ key: "T", ctrlKey: true, shiftKey: true }));
    expect(state().order.length).toBe(5);
  });
});

describe("closing with unsaved changes", () => {

  function dirtyTab(name: string, path: string | null = null): string {
    const id = openDocTab(freshProject(name), path);
    useDocumentStore.setState({ docs: { ...state().docs, [id]: { ...docOf(id)!, dirty: true } } });
    return id;
  }

  it("closes a clean tab at once and asks for a dirty one", async () => {
    openDocTab(freshProject("干净"));
    dirtyTab("改过");
    render(<TabBar />);
    expect(tabTitles()).toEqual(["干净", "改过"]);
    expect(screen.getByLabelText("未保存")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("关闭 干净"));
    await act(flush);
    expect(tabTitles()).toEqual(["改过"]);
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByLabelText("关闭 改过"));
    await act(flush);
    expect(screen.getByRole("dialog").getAttribute("aria-label")).toBe("「改过」尚未保存");
    expect(screen.getByText("关闭前是否保存改动？")).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId("unsaved-dialog")); // the backdrop cancels
    await act(flush);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(tabTitles()).toEqual(["改过"]);

    fireEvent.click(screen.getByLabelText("关闭 改过"));
    await act(flush);
    fireEvent.click(screen.getByText("不保存"));
    await act(flush);
    expect(state().order).toEqual([]);
  });

  it("keeps an untitled tab open, dirty and active when its save dialog is cancelled", async () => {
    setStoreServices({ saveDialog: () => Promise.resolve(null) });
    const id = dirtyTab("新");
    openDocTab(freshProject("别的"));
    render(<TabBar />);
    fireEvent.click(screen.getByLabelText("关闭 新"));
    await act(flush);
    fireEvent.click(screen.getByText("保存"));
    await act(flush);
    expect(state().order).toContain(id);
    expect(state().activeId).toBe(id);
    expect(docOf(id)?.dirty).toBe(true);
  });

  it("answers the window's close request only after every unsaved tab's question", async () => {
    const calls: string[] = [];
    setNativeBridge(recordingBridge([], calls));
    const a = dirtyTab("甲", "/d/a.tov");
    dirtyTab("乙");
    const closing = answerCloseRequest();
    await flush();
    expect(calls).toEqual(["shell:close_heard"]);
    expect(useCloseQuestion.getState().question?.tabId).toBe(a);
    useCloseQuestion.getState().question!.answer("discard");
    await flush();
    // The second question; cancelling it keeps the window.
    useCloseQuestion.getState().question!.answer("cancel");
    await closing;
    expect(calls).toEqual(["shell:close_heard"]);
    expect(state().order.length).toBe(2);

    const again = answerCloseRequest();
    await flush();
    useCloseQuestion.getState().question!.answer("discard");
    await flush();
    useCloseQuestion.getState().question!.answer("discard");
    await again;
    expect(calls).toEqual(["shell:close_heard", "shell:close_heard", "shell:close_window"]);
    // The restore entry is written before the window goes.
    expect(JSON.parse(localStorage.getItem("tovra.session")!)).toEqual({ paths: ["/d/a.tov"], activeIndex: 0 });
  });
});

describe("the tab strip", () => {
  it("renders again only when a tab's shown fields or the tabs change, not on an edit of the tree", () => {
    openDocTab(freshProject("甲"));
    let renders = 0;
    render(
      <Profiler id="tabs" onRender={() => renders++}>
        <TabBar />
      </Profiler>,
    );
    const changes: [string, () => void, number, string[], number][] = [
      ["the first edit makes the tab unsaved", () => rename("T", "a"), 1, ["甲"], 1],
      ["a further keystroke in a name", () => rename("T", "ab"), 0, ["甲"], 1],
      ["a selection", () => selectPath(["T"]), 0, ["甲"], 1],
      ["a new tab", () => void openDocTab(freshProject("乙")), 1, ["甲", "乙"], 1],
    ];
    for (const [what, change, expected, titles, dots] of changes) {
      renders = 0;
      act(change);
      expect(renders, what).toBe(expected);
      expect(tabTitles(), what).toEqual(titles);
      expect(screen.queryAllByLabelText("未保存"), what).toHaveLength(dots);
    }
  });
});

describe("the toast and the about dialog's hidden switch", () => {
  it("runs the action and goes at once, or goes by itself after 4200 ms", () => {
    vi.useFakeTimers();
    const onAction = vi.fn();
    render(<ToastHost />);
    act(() => useUiStore.getState().showToast({ message: "一条消息", actionLabel: "复制链接", onAction }));
    expect(screen.getByRole("status").textContent).toContain("一条消息");
    fireEvent.click(screen.getByText("复制链接"));
    expect(onAction).toHaveBeenCalledOnce();
    expect(screen.queryByRole("status")).toBeNull();

    act(() => useUiStore.getState().showToast({ message: "一" }));
    act(() => void vi.advanceTimersByTime(3000));
    act(() => useUiStore.getState().showToast({ message: "二" })); // a new toast restarts the time
    act(() => void vi.advanceTimersByTime(3000));
    expect(screen.getByRole("status").textContent).toContain("二");
    act(() => void vi.advanceTimersByTime(1300));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("switches after seven clicks each within 1500 ms, not after a pause", () => {
    const switched = vi.fn();
    const count = createClickCounter(switched);
    let t = 0;
    for (let i = 0; i < 6; i++) count((t += 1000));
    count((t += 1500));
    expect(switched).not.toHaveBeenCalled();
    for (let i = 0; i < 6; i++) count((t += 1499));
    expect(switched).toHaveBeenCalledOnce();
    for (let i = 0; i < 7; i++) count((t += 100));
    expect(switched).toHaveBeenCalledTimes(2);
    expect(useAiDebugLog.getState().enabled).toBe(false);
  });
});
