// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UpdateBanner } from "./UpdateBanner";
import { UpdateDialog } from "./UpdateDialog";
import { UPDATE_TOAST_MS, UpdateToast } from "./UpdateToast";
import { initialUpdateState, useUpdateStore, type UpdateState } from "./updateStore";

const info = { current: "1.9.0", latest: "1.10.0", has_update: true, notes: "  修复若干问题\n  第二行 ", url: "https://r.example/a.deb" };

beforeEach(() => useUpdateStore.setState({ ...initialUpdateState, info, dialogOpen: true }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const buttons = () => screen.queryAllByRole("button").map((b) => [b.textContent, (b as HTMLButtonElement).disabled]);

describe("the update dialog", () => {
  it.each([
    ["idle", {}, null, [["跳过此版本", false], ["稍后提示", false], ["下载", false]]],
    ["downloading", { downloadPct: 42 }, "正在下载… 42%", [["后台下载", false], ["下载中…", true]]],
    ["downloading", { downloadPct: -1 }, "正在下载…", [["后台下载", false], ["下载中…", true]]],
    ["done", { downloadedPath: "/d/a.deb" }, "✓ 已下载到系统「下载」文件夹，点「打开安装包」继续安装。", [["关闭", false], ["打开安装包", false]]],
    ["error", { downloadError: "下载失败：HTTP 404 Not Found" }, "✗ 下载失败：下载失败：HTTP 404 Not Found", [["用浏览器下载", false], ["稍后", false], ["重试", false]]],
    ["error", { downloadError: "" }, "✗ 下载失败：未知错误", [["用浏览器下载", false], ["稍后", false], ["重试", false]]],
  ] as const)("in state %s %o shows its line and buttons", (status, extra, line, expected) => {
    useUpdateStore.setState({ downloadStatus: status, ...(extra as Partial<UpdateState>) });
    render(<UpdateDialog logo="logo.png" />);
    expect(screen.getByRole("dialog", { name: "软件更新" })).toBeTruthy();
    expect(screen.queryByTestId("update-status")?.textContent ?? null).toBe(line);
    expect(buttons()).toEqual(expected);
  });

  it("shows both versions, the notes as written, and a bar half-lit while the size is unknown", () => {
    useUpdateStore.setState({ downloadStatus: "downloading", downloadPct: -1 });
    render(<UpdateDialog logo="logo.png" />);
    expect(screen.getByRole("dialog").textContent).toContain("Tovra v1.10.0 可供下载，您当前版本 v1.9.0。");
    expect(screen.getByTestId("update-notes").textContent).toBe(info.notes);
    const bar = screen.getByTestId("update-progress");
    expect([bar.style.width, bar.style.opacity]).toEqual(["100%", "0.5"]);
  });

  it("leaves out blank notes, and is not shown without an answer", () => {
    useUpdateStore.setState({ info: { ...info, notes: " \n " } });
    const { unmount } = render(<UpdateDialog logo="logo.png" />);
    expect(screen.queryByTestId("update-notes")).toBeNull();
    expect(screen.queryByText("更新说明")).toBeNull();
    unmount();
    useUpdateStore.setState({ info: null });
    render(<UpdateDialog logo="logo.png" />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes by a click on its backdrop, not by a selection that ends there; a running download goes on", () => {
    useUpdateStore.setState({ downloadStatus: "downloading" });
    render(<UpdateDialog logo="logo.png" />);
    const backdrop = screen.getByRole("dialog").parentElement!;
    fireEvent.mouseDown(screen.getByTestId("update-notes"));
    fireEvent.click(backdrop);
    expect(useUpdateStore.getState().dialogOpen).toBe(true);
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(useUpdateStore.getState()).toMatchObject({ dialogOpen: false, downloadStatus: "downloading" });
  });
});

describe("the banner and the toast", () => {
  it("banner: 查看 opens the dialog, ✕ hides it for the run", () => {
    useUpdateStore.setState({ dialogOpen: false });
    render(<UpdateBanner />);
    expect(screen.getByTestId("update-banner").textContent).toContain("发现新版本 v1.10.0");
    fireEvent.click(screen.getByTestId("update-banner-open"));
    expect(useUpdateStore.getState().dialogOpen).toBe(true);
    fireEvent.click(screen.getByLabelText("忽略"));
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it("toast: gone after 2600 ms, a different message starts the time again", () => {
    vi.useFakeTimers();
    render(<UpdateToast />);
    act(() => useUpdateStore.setState({ toast: "已是最新版本 v1.9.0" }));
    act(() => vi.advanceTimersByTime(UPDATE_TOAST_MS - 100));
    act(() => useUpdateStore.setState({ toast: "检查更新失败，请稍后重试" }));
    act(() => vi.advanceTimersByTime(UPDATE_TOAST_MS - 100));
    expect(screen.getByTestId("update-toast").textContent).toBe("检查更新失败，请稍后重试");
    act(() => vi.advanceTimersByTime(100));
    expect(screen.queryByTestId("update-toast")).toBeNull();
  });
});
