import { describe, expect, it } from "vitest";
import { AI_PANEL_KEY, createUiStore, NAME_IN_CIRCLE_KEY, NODE_PROB_KEY, type KeyValueStorage } from "./uiStore";

function memory(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => (Object.hasOwn(data, k) ? data[k] : null),
    setItem: (k, v) => {
      data[k] = v;
    },
  };
}

const broken: KeyValueStorage = {
  getItem: () => {
    throw new Error("denied");
  },
  setItem: () => {
    throw new Error("full");
  },
};

describe("UiStore: the assistant panel", () => {
  it.each<[unknown, number]>([
    [250, 300],
    [700, 620],
    [400.6, 401],
    [400.4, 400],
    [NaN, 360],
    [Infinity, 360],
    ["wide", 360],
  ])("setAiWidth(%s) stores %d", (w, stored) => {
    const storage = memory();
    const store = createUiStore(storage);
    store.getState().setAiWidth(w as number);
    expect(store.getState().aiWidth).toBe(stored);
    expect(JSON.parse(storage.data[AI_PANEL_KEY])).toEqual({ collapsed: false, width: stored });
  });

  it.each<[string | undefined, { aiCollapsed: boolean; aiWidth: number }]>([
    [undefined, { aiCollapsed: false, aiWidth: 360 }],
    ['{"collapsed": "yes", "width": 500}', { aiCollapsed: false, aiWidth: 500 }],
    ['{"collapsed": true, "width": 1000}', { aiCollapsed: true, aiWidth: 620 }],
    ['{"collapsed": true, "width": "500"}', { aiCollapsed: true, aiWidth: 360 }],
    ['{"width": 301.5}', { aiCollapsed: false, aiWidth: 302 }],
    ["not json", { aiCollapsed: false, aiWidth: 360 }],
    ["null", { aiCollapsed: false, aiWidth: 360 }],
    ["[true, 400]", { aiCollapsed: false, aiWidth: 360 }],
  ])("reads the stored panel %j", (stored, want) => {
    const store = createUiStore(memory(stored === undefined ? {} : { [AI_PANEL_KEY]: stored }));
    expect({ aiCollapsed: store.getState().aiCollapsed, aiWidth: store.getState().aiWidth }).toEqual(want);
  });

  it("stores collapse state and width together", () => {
    const storage = memory({ [AI_PANEL_KEY]: '{"collapsed":false,"width":420}' });
    const store = createUiStore(storage);
    store.getState().setAiCollapsed(true);
    expect(JSON.parse(storage.data[AI_PANEL_KEY])).toEqual({ collapsed: true, width: 420 });
  });
});

describe("UiStore: canvas preferences", () => {
  it.each<[string | undefined, boolean]>([
    ["1", true],
    ["0", false],
    ["true", false],
    [undefined, false],
  ])("reads %j as %s", (v, want) => {
    const init: Record<string, string> = v === undefined ? {} : { [NODE_PROB_KEY]: v, [NAME_IN_CIRCLE_KEY]: v };
    const s = createUiStore(memory(init)).getState();
    expect([s.showNodeProbs, s.nameInCircle]).toEqual([want, want]);
  });

  it("stores 1 and 0", () => {
    const storage = memory();
    const store = createUiStore(storage);
    store.getState().setShowNodeProbs(true);
    store.getState().setNameInCircle(true);
    expect([storage.data[NODE_PROB_KEY], storage.data[NAME_IN_CIRCLE_KEY]]).toEqual(["1", "1"]);
    store.getState().setNameInCircle(false);
    expect(storage.data[NAME_IN_CIRCLE_KEY]).toBe("0");
    expect(store.getState().nameInCircle).toBe(false);
  });

  it("works with a failing or missing storage", () => {
    for (const storage of [broken, undefined]) {
      const store = createUiStore(storage);
      expect(store.getState().aiWidth).toBe(360);
      store.getState().setAiWidth(500);
      store.getState().setShowNodeProbs(true);
      expect([store.getState().aiWidth, store.getState().showNodeProbs]).toEqual([500, true]);
    }
  });
});

describe("UiStore: requests with counters", () => {
  it("gives a repeated toast a new key, also after it was dismissed", () => {
    const store = createUiStore(memory());
    const onAction = () => undefined;
    store.getState().showToast({ message: "已保存" });
    const first = store.getState().toast?.key as number;
    store.getState().showToast({ message: "已保存", actionLabel: "撤销", onAction });
    expect(store.getState().toast).toEqual({ key: first + 1, message: "已保存", actionLabel: "撤销", onAction });
    store.getState().dismissToast();
    expect(store.getState().toast).toBeNull();
    store.getState().showToast({ message: "已保存" });
    expect(store.getState().toast?.key).toBe(first + 2);
  });

  it("numbers focus requests from 1 with select on and gentle off by default", () => {
    const store = createUiStore(memory());
    store.getState().requestFocusNode("X1");
    expect(store.getState().focusRequest).toEqual({ nodeId: "X1", seq: 1, select: true, gentle: false });
    store.getState().requestFocusNode("X1", { select: false, gentle: true });
    expect(store.getState().focusRequest).toEqual({ nodeId: "X1", seq: 2, select: false, gentle: true });
  });

  it("counts node flashes across clears", () => {
    const store = createUiStore(memory());
    store.getState().flashNodes({ X3: "X1" });
    expect(store.getState().nodeFlash).toEqual({ map: { X3: "X1" }, key: 1 });
    store.getState().clearNodeFlash();
    store.getState().flashNodes({ X4: "X2" });
    expect(store.getState().nodeFlash?.key).toBe(2);
  });

  it("pulses the compute counter", () => {
    const store = createUiStore(memory());
    store.getState().pulseCompute();
    store.getState().pulseCompute();
    expect(store.getState().computePulse).toBe(2);
  });
});

describe("UiStore: dialogs and pickers", () => {
  it("opens help at a section and anchor, usage by default", () => {
    const store = createUiStore(memory());
    expect([store.getState().helpOpen, store.getState().helpSection, store.getState().helpAnchor]).toEqual([false, "usage", null]);
    store.getState().openHelp("analysis", "最小割集");
    expect([store.getState().helpOpen, store.getState().helpSection, store.getState().helpAnchor]).toEqual([true, "analysis", "最小割集"]);
    store.getState().openHelp();
    expect([store.getState().helpSection, store.getState().helpAnchor]).toEqual(["usage", null]);
    store.getState().setHelpOpen(false);
    expect(store.getState().helpOpen).toBe(false);
  });

  it("opens and closes the link picker and keeps the last added kind", () => {
    const store = createUiStore(memory());
    expect(store.getState().lastKind).toBe("intermediate");
    store.getState().openLinkPicker("F1", "trigger");
    expect(store.getState().linkPicker).toEqual({ id: "F1", mode: "trigger" });
    store.getState().closeLinkPicker();
    expect(store.getState().linkPicker).toBeNull();
    store.getState().setLastKind("house");
    expect(store.getState().lastKind).toBe("house");
  });

  it("sets the plain flags", () => {
    const store = createUiStore(memory());
    const s = () => store.getState();
    s().setExportOpen(true);
    s().setAiSettingsOpen(true);
    s().setAboutOpen(true);
    s().setAiCameraFree(true);
    expect([s().exportOpen, s().aiSettingsOpen, s().aboutOpen, s().aiCameraFree]).toEqual([true, true, true, true]);
  });
});
