// @vitest-environment jsdom
// The export dialog on the active document: fresh analysis before the workbook and the report,
// status texts for refusals and failures, report fields kept in the project, the Galileo button.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { ExportDialog } from "./ExportDialog";
import { setNativeBridge, type NativeBridge } from "../native";
import { activeDoc, openDocTab, setStoreServices, useDocumentStore } from "../store";
import { analyzeResult } from "../analysis/testResults";
import { gate, leaf, projectOf } from "../picture/testFixtures";

const written = new Map<string, string>();
let analysis: () => Promise<unknown>;
let writeFailure: string | null = null;

const result = analyzeResult({ min_cut_sets: [["X1"]], min_path_sets: [["X1"]], structural_importance: [{ event: "X1", value: 1 }] });

const bridge: NativeBridge = {
  invoke: async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (cmd === "analyze_tree") return (await analysis()) as T;
    if (cmd === "write_file" || cmd === "write_file_base64") {
      if (writeFailure) throw writeFailure;
      written.set(String(args.path), String(args.contents ?? args.b64));
      return null as T;
    }
    throw new Error("unexpected " + cmd);
  },
  listen: async () => () => {},
  channel: (onmessage) => ({ onmessage }),
};

beforeEach(() => {
  written.clear();
  writeFailure = null;
  analysis = async () => result;
  const storage = new Map<string, string>();
  vi.stubGlobal("localStorage", { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) });
  setNativeBridge(bridge);
  setStoreServices({ saveDialog: async () => "/out/x", makeThumbnails: async () => null });
  useDocumentStore.setState({ docs: {}, activeId: "", order: [], recentFiles: [] });
});
afterEach(() => {
  cleanup();
  setNativeBridge(null);
  setStoreServices(null);
  vi.unstubAllGlobals();
});

function openDialog(nodes = [gate("T", "or", ["X1"]), leaf("X1", "basic", { prob: 0.1 })]) {
  openDocTab({ ...projectOf(nodes), meta: { ...projectOf(nodes).meta, name: "储罐区" } });
  const onClose = vi.fn();
  render(<ExportDialog onClose={onClose} />);
  return onClose;
}

async function click(name: string | RegExp, role: "button" | "radio" = "button"): Promise<void> {
  await act(async () => {
    fireEvent.click(screen.getByRole(role, { name }));
  });
}

describe("ExportDialog", () => {
  it("exports the workbook after a fresh analysis and closes", async () => {
    const onClose = openDialog();
    await click(/数据表格/, "radio");
    await click("导出");
    await waitFor(() => expect(onClose).toHaveBeenCalled(), { timeout: 20_000 });
    expect([...written.keys()]).toEqual(["/out/x"]);
  });

  it("stops with the analysis errors when the tree does not compute", async () => {
    analysis = () => Promise.reject([{ kind: "empty_gate", id: "M1" }]);
    const onClose = openDialog();
    await click(/数据表格/, "radio");
    await click("导出");
    expect(screen.getByRole("status").textContent).toBe("先修正并计算事故树：门 M1 无输入");
    expect(written.size).toBe(0);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("says why a write failed", async () => {
    writeFailure = "No space left on device (os error 28)";
    openDialog();
    await click(/数据表格/, "radio");
    await click("导出");
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("导出失败：No space left on device (os error 28)"), { timeout: 20_000 });
  });

  it("keeps the report fields in the project and shows the assistant option as unavailable", async () => {
    setStoreServices({ saveDialog: async () => null });
    openDialog();
    await click(/专业报告/, "radio");
    const ai = screen.getByRole("checkbox", { name: "AI 撰写结论与建议" }) as HTMLInputElement;
    expect(ai.disabled && !ai.checked).toBe(true);
    expect(screen.getByText(/未配置 AI，暂不可用/)).toBeTruthy();
    fireEvent.change(screen.getByRole("textbox", { name: "分析对象" }), { target: { value: " 液氨储罐 " } });
    fireEvent.change(screen.getByRole("textbox", { name: "编制人" }), { target: { value: "  " } });
    // The report needs the engine's process view and curve: they fail here and are left out.
    await click("导出");
    const doc = activeDoc(useDocumentStore.getState())!;
    expect(doc.project.report).toEqual({ subject: "液氨储罐" });
    expect(doc.dirty).toBe(true);
    expect(written.size).toBe(0);
  });

  it("the Galileo button reports refusals and success without closing", async () => {
    const onClose = openDialog([gate("T", "or", ["X1"]), leaf("X1")]);
    await click("导出 Galileo .dft");
    expect(screen.getByRole("status").textContent).toBe("无法导出 .dft：X1: 事件缺概率(需 prob 或 λ)");
    cleanup();
    openDialog();
    await click("导出 Galileo .dft");
    expect(screen.getByRole("status").textContent).toBe("已导出 Galileo .dft");
    expect(written.get("/out/x")).toMatch(/^toplevel "T";/);
    expect(onClose).not.toHaveBeenCalled();
  });
});
