import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setNativeBridge, type NativeBridge } from "../native";
import {
  CHECK_FAILED,
  downloadWithProgress,
  initialUpdateState,
  PROGRESS_EVENT,
  progressPercent,
  UP_TO_DATE,
  useUpdateStore,
  type DownloadProgress,
  type UpdateInfo,
} from "./updateStore";

interface Pending {
  cmd: string;
  args: Record<string, unknown>;
  resolve(v: unknown): void;
  reject(e: unknown): void;
}

/**
 * A bridge double whose command replies the test gives by hand, in any order, and whose events the
 * test sends to the listeners registered at that moment.
 */
function fakeProgram() {
  const pending: Pending[] = [];
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const bridge: NativeBridge = {
    invoke: <T,>(cmd: string, args: Record<string, unknown> = {}) =>
      new Promise<T>((resolve, reject) => {
        calls.push({ cmd, args });
        pending.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject });
      }),
    listen: async <T,>(event: string, handler: (p: T) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const h = handler as (p: unknown) => void;
      set.add(h);
      return () => void set.delete(h);
    },
    channel: (onmessage) => ({ onmessage }),
  };
  const take = (cmd: string): Pending => {
    const i = pending.findIndex((p) => p.cmd === cmd);
    if (i < 0) throw new Error(`no pending ${cmd}; calls: ${calls.map((c) => c.cmd).join(", ")}`);
    return pending.splice(i, 1)[0];
  };
  return {
    bridge,
    calls,
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    emit: (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h(payload)),
    answer: async (cmd: string, value: unknown) => {
      take(cmd).resolve(value);
      await settle();
    },
    fail: async (cmd: string, error: unknown) => {
      take(cmd).reject(error);
      await settle();
    },
    pendingOf: (cmd: string) => pending.filter((p) => p.cmd === cmd).length,
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

const offer = (over: Partial<UpdateInfo> = {}): UpdateInfo => ({
  current: "1.9.0",
  latest: "1.10.0",
  has_update: true,
  notes: "说明",
  url: "https://releases.example/tovra_1.10.0_amd64.deb",
  ...over,
});
const noUpdate = offer({ latest: "1.9.0", has_update: false });

let program: ReturnType<typeof fakeProgram>;
const st = () => useUpdateStore.getState();

beforeEach(() => {
  useUpdateStore.setState(initialUpdateState);
  program = fakeProgram();
  setNativeBridge(program.bridge);
});
afterEach(() => setNativeBridge(null));

/** Runs a check to its answer. */
async function checked(manual: boolean, answer: UpdateInfo | { error: string }) {
  const done = st().check(manual);
  if ("error" in answer) await program.fail("check_update", answer.error);
  else await program.answer("check_update", answer);
  await done;
}

describe("checking for a newer version", () => {
  it.each([
    // kind, answer, skipped, then: banner, dialog, toast
    ["automatic, newer", offer(), null, true, false, null],
    ["automatic, newer but skipped", offer(), "1.10.0", false, false, null],
    ["automatic, newer than the skipped one", offer({ latest: "1.11.0" }), "1.10.0", true, false, null],
    ["automatic, up to date", noUpdate, null, false, false, null],
    ["automatic, failed", { error: "联网失败：timeout" }, null, false, false, null],
    ["manual, newer", offer(), null, true, true, null],
    ["manual, newer but skipped (the dialog still shows)", offer(), "1.10.0", false, true, null],
    ["manual, up to date", noUpdate, null, false, false, UP_TO_DATE + "1.9.0"],
    ["manual, failed", { error: "清单解析失败：x" }, null, false, false, CHECK_FAILED],
  ] as const)("%s", async (kind, answer, skipped, banner, dialog, toast) => {
    useUpdateStore.setState({ skipped });
    await checked(kind.startsWith("manual"), answer);
    expect(st().bannerVisible()).toBe(banner);
    expect(st().dialogOpen).toBe(dialog);
    expect(st().toast).toBe(toast);
    expect(st().checking).toBe(false);
  });

  it("keeps the previous answer when a later check fails", async () => {
    await checked(false, offer());
    await checked(true, { error: "联网失败：x" });
    expect(st().info).toEqual(offer());
  });

  it("runs one check at a time: a manual check while the automatic one runs does nothing", async () => {
    const first = st().check(false);
    await st().check(true);
    expect(program.pendingOf("check_update")).toBe(1);
    await program.answer("check_update", offer());
    await first;
    expect(st().dialogOpen).toBe(false);
    expect(st().bannerVisible()).toBe(true);
  });

  it("a manual check that finds the update clears a toast shown before", async () => {
    useUpdateStore.setState({ toast: CHECK_FAILED });
    await checked(true, offer());
    expect(st().toast).toBeNull();
  });

  it("shows the banner again after an automatic check even if it was closed before", async () => {
    await checked(false, offer());
    st().dismiss();
    expect(st().bannerVisible()).toBe(false);
    await checked(false, offer({ latest: "1.11.0" }));
    expect(st().bannerVisible()).toBe(true);
  });
});

describe("the skipped version", () => {
  it.each([
    ["stored", { value: "1.10.0" }, "1.10.0"],
    ["none", { value: null }, null],
    ["unreadable", { error: "bad" }, null],
  ] as const)("init reads it (%s)", async (_, reply, expected) => {
    const done = st().init();
    if ("error" in reply) await program.fail("update_get_skipped", reply.error);
    else await program.answer("update_get_skipped", reply.value);
    await done;
    expect(st().skipped).toBe(expected);
  });

  it.each([
    ["remembered by the program", null],
    ["not remembered (still skipped in this run)", "EACCES"],
  ])("skipping the offered version, %s, closes the dialog and the banner", async (_, failure) => {
    await checked(true, offer());
    const done = st().skipVersion();
    expect(program.calls.at(-1)).toEqual({ cmd: "update_set_skipped", args: { version: "1.10.0" } });
    if (failure) await program.fail("update_set_skipped", failure);
    else await program.answer("update_set_skipped", null);
    await done;
    expect(st()).toMatchObject({ skipped: "1.10.0", dialogOpen: false, dismissed: true });
    expect(st().bannerVisible()).toBe(false);
  });

  it("skipping without an answer does nothing", async () => {
    await st().skipVersion();
    expect(program.calls).toEqual([]);
    expect(st().skipped).toBeNull();
  });
});

describe("downloading the installer", () => {
  const url = offer().url!;

  it("listens before it asks, follows the progress and stops listening at the end", async () => {
    await checked(true, offer());
    const done = st().startDownload();
    await settle();
    expect(program.listenerCount(PROGRESS_EVENT)).toBe(1);
    expect(program.calls.at(-1)).toEqual({ cmd: "download_update", args: { url } });
    expect(st()).toMatchObject({ downloadStatus: "downloading", downloadPct: 0 });

    const seen: number[] = [];
    for (const p of [
      { downloaded: 262144, total: 3145728 },
      { downloaded: 1572864, total: 3145728 },
      { downloaded: 3145728, total: 3145728 },
    ]) {
      program.emit(PROGRESS_EVENT, p);
      seen.push(st().downloadPct);
    }
    expect(seen).toEqual([8, 50, 100]);
    // A second start while one runs sends nothing.
    await st().startDownload();
    expect(program.pendingOf("download_update")).toBe(1);

    await program.answer("download_update", "/home/u/Downloads/tovra_1.10.0_amd64.deb");
    await done;
    expect(st()).toMatchObject({ downloadStatus: "done", downloadPct: 100, downloadedPath: "/home/u/Downloads/tovra_1.10.0_amd64.deb" });
    expect(program.listenerCount(PROGRESS_EVENT)).toBe(0);

    const opening = st().openInstaller();
    expect(program.calls.at(-1)).toEqual({ cmd: "open_installer", args: { path: "/home/u/Downloads/tovra_1.10.0_amd64.deb" } });
    await program.fail("open_installer", "不支持的安装包类型");
    await opening;
    expect(st().downloadStatus).toBe("done");
  });

  it("a failure shows the program's text; a retry starts afresh and can succeed", async () => {
    await checked(true, offer());
    let done = st().startDownload();
    await settle();
    await program.fail("download_update", "下载失败：HTTP 404 Not Found");
    await done;
    expect(st()).toMatchObject({ downloadStatus: "error", downloadError: "下载失败：HTTP 404 Not Found", downloadedPath: null });
    expect(program.listenerCount(PROGRESS_EVENT)).toBe(0);

    done = st().startDownload();
    await settle();
    expect(st()).toMatchObject({ downloadStatus: "downloading", downloadError: null, downloadPct: 0 });
    await program.answer("download_update", "/tmp/x.deb");
    await done;
    expect(st().downloadStatus).toBe("done");
  });

  it.each([
    [{ downloaded: 10, total: 0 }, -1],
    [{ downloaded: 1, total: 3 }, 33],
    [{ downloaded: 2, total: 3 }, 67],
    [{ downloaded: 5, total: 3 }, 100],
  ] as [DownloadProgress, number][])("percentage of %o is %d", (p, pct) => {
    expect(progressPercent(p)).toBe(pct);
  });

  it("does nothing without an address", async () => {
    await checked(true, offer({ url: null }));
    await st().startDownload();
    st().openDownload();
    expect(program.calls.map((c) => c.cmd)).toEqual(["check_update"]);
    expect(st().downloadStatus).toBe("idle");
  });

  it("downloadWithProgress rejects with the command's text and leaves no listener", async () => {
    const events: DownloadProgress[] = [];
    const done = downloadWithProgress(url, (p) => events.push(p)).catch((e: unknown) => ({ rejected: e }));
    await settle();
    program.emit(PROGRESS_EVENT, { downloaded: 1, total: 2 });
    await program.fail("download_update", "下载中断：connection reset");
    expect(await done).toEqual({ rejected: "下载中断：connection reset" });
    expect(events).toEqual([{ downloaded: 1, total: 2 }]);
    expect(program.listenerCount(PROGRESS_EVENT)).toBe(0);
  });
});
