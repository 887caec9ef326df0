// The properties panel: the column beside the canvas that shows and edits the selected node of the
// active document, or the common properties of a multi-selection. Reads the active document; every
// change is one store action and one undo step. The single-node form is made anew for every node,
// so its fields start from that node's values.
// The panel is contained (fixed size, its own layout and paint), so a new selection lays out the
// panel alone and not the window around it; its dialogs and popovers render outside it, into a
// host beside it that carries the panel's text style (../widgets/OverlayLayer). What a form needs
// of the whole tree (shared places, spare roles) is made while the page rests after a change, so
// a click on a node finds it made.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { formatProb } from "../analysis";
import { requestAiExpansion } from "../assistant/expansion";
import {
  bulkTargets,
  conditionOf,
  getNode,
  isGateNode,
  isProbLeaf,
  labelBlind,
  triggerOf,
  type GateType,
  type NodePath,
  type ProbMode,
  type SpareRole,
  type Project,
  type SwitchLeafKind,
  type TreeNode,
} from "../document";
import { ID_FONT, ordinaryChildren, palette } from "../picture";
import {
  addCondition,
  addTriggerEvent,
  addTriggerGate,
  deleteEverywhere,
  deleteKeepChildren,
  deleteMany,
  deleteNode,
  removeCondition,
  rename,
  reorderChild,
  setDormancy,
  setGateType,
  setHouseState,
  setInhibitGate,
  setLeafKind,
  setLeafKindMany,
  setProb,
  setProbMany,
  setProbMode,
  setProbModeMany,
  setRate,
  unlinkAt,
  useActiveDoc,
  useUiStore,
} from "../store";
import {
  BatchSection,
  commonValue,
  DeleteConfirmDialog,
  effectiveProb,
  GatePicker,
  IdEditor,
  MIXED,
  NumberInput,
  panelKindLabels,
  labelOf,
  SegmentedControl,
  useIdleWork,
  useOverlayRegion,
  valueError,
  valueRange,
  VoteKEditor,
} from "../widgets";
import { placeCounts } from "./placeCount";

const NO_PATHS: readonly NodePath[] = [];

const caption: CSSProperties = { fontSize: 10.5, color: "#8593A8" };
const section: CSSProperties = { display: "flex", flexDirection: "column", gap: 6, padding: "10px 12px", borderTop: `1px solid ${palette.hairline}` };
const smallButton: CSSProperties = {
  border: `1px solid ${palette.line}`,
  background: "#fff",
  borderRadius: 6,
  padding: "3px 8px",
  fontSize: 12,
  color: palette.ink,
  cursor: "pointer",
};
const linkButton: CSSProperties = { border: "none", background: "transparent", color: palette.accent, fontSize: 12, cursor: "pointer", padding: 0 };
const idText: CSSProperties = { fontFamily: ID_FONT, fontSize: 12, color: palette.ink3 };
const card: CSSProperties = { display: "flex", alignItems: "center", gap: 6, border: `1px solid ${palette.line}`, borderRadius: 6, padding: "4px 8px", fontSize: 12.5 };

const MODE_OPTIONS = [
  { v: "fixed", t: "固定概率 q" },
  { v: "rate", t: "失效率 λ" },
] as const;

const LEAF_KINDS: readonly [SwitchLeafKind, string, string][] = [
  ["basic", "基本事件", "基本事件：已经查到底的叶子"],
  ["undeveloped", "未展开事件", "未展开事件：还可以再往下展开"],
];

function toggleStyle(on: boolean): CSSProperties {
  return {
    border: `1px solid ${on ? palette.accent : palette.line}`,
    background: on ? palette.accentSoft : "#fff",
    color: on ? palette.accent : palette.ink2,
    fontWeight: on ? 600 : 400,
    borderRadius: 6,
    padding: "2px 8px",
    fontSize: 12,
    cursor: "pointer",
  };
}

const panelText: CSSProperties = { color: palette.ink, fontSize: 12.5 };

export function PropertiesPanel() {
  const project = useActiveDoc((d) => d?.project);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? NO_PATHS);
  const overlays = useOverlayRegion(panelText);
  useIdleWork(() => {
    if (!project) return;
    placeCounts(project);
    spareRoles(project);
  }, [project]);
  let body: ReactNode;
  if (project && selectedPaths.length > 1) body = <MultiSelection project={project} paths={selectedPaths} />;
  else {
    const id = selectedPath && selectedPath.length > 0 ? selectedPath[selectedPath.length - 1] : null;
    const node = project && id !== null ? getNode(project, id) : undefined;
    body =
      project && node && selectedPath ? (
        <NodeForm key={node.id} project={project} node={node} path={selectedPath} />
      ) : (
        <div style={{ padding: 16, fontSize: 12.5, color: palette.ink3 }}>未选中节点</div>
      );
  }
  return (
    <>
      <aside
        data-testid="properties-panel"
        aria-label="属性"
        style={{ ...panelText, width: 250, flex: "none", height: "100%", overflowY: "auto", boxSizing: "border-box", background: palette.panel, borderLeft: `1px solid ${palette.line}`, contain: "strict" }}
      >
        {overlays.scope(body)}
      </aside>
      {overlays.host}
    </>
  );
}

// ---------------------------------------------------------------------------------------------
// Multi-selection

function MultiSelection({ project, paths }: { project: Project; paths: readonly NodePath[] }) {
  const [confirming, setConfirming] = useState(false);
  const ids = [...new Set(paths.map((p) => p[p.length - 1]))];
  const { leafKind: roundLeaves, prob: dataLeaves } = bulkTargets(project, ids);
  const node = (id: string) => getNode(project, id) as TreeNode;
  const kind = commonValue(roundLeaves, (id) => node(id).kind);
  const mode = commonValue(dataLeaves, (id) => node(id).probMode ?? "fixed");
  const value = commonValue(dataLeaves, (id) => {
    const n = node(id);
    return (n.probMode === "rate" ? n.rate : n.prob) ?? null;
  });
  // A value must fit every leaf it goes to: a probability as soon as one leaf is in fixed mode.
  const fieldMode: ProbMode = mode === "rate" ? "rate" : "fixed";
  return (
    <div style={{ display: "flex", flexDirection: "column" }}>
      <div style={{ padding: "12px 12px 10px", fontSize: 13.5, fontWeight: 600 }}>{"已选 " + paths.length + " 个节点"}</div>
      {roundLeaves.length > 0 && (
        <div style={section}>
          <BatchSection title="事件类型" scopeTestId="batch-kind-scope" count={roundLeaves.length} unit="个圆叶" mixed={kind === MIXED}>
            <SegmentedControl<SwitchLeafKind>
              value={kind === "basic" || kind === "undeveloped" ? kind : null}
              options={[
                { v: "basic", t: "基本事件" },
                { v: "undeveloped", t: "未展开事件" },
              ]}
              testIdPrefix="batch-kind"
              onChange={(k) => setLeafKindMany(roundLeaves, k)}
            />
          </BatchSection>
        </div>
      )}
      {dataLeaves.length > 0 && (
        <div style={section}>
          <BatchSection title="概率" scopeTestId="batch-prob-scope" count={dataLeaves.length} unit="个叶子" mixed={mode === MIXED}>
            <SegmentedControl<ProbMode>
              value={mode === "fixed" || mode === "rate" ? mode : null}
              options={MODE_OPTIONS}
              testIdPrefix="batch-mode"
              onChange={(m) => setProbModeMany(dataLeaves, m)}
            />
            <NumberInput
              data-testid="batch-prob-input"
              aria-label="批量失效数据值"
              value={value === MIXED ? null : value}
              placeholder={value === MIXED ? "（各不相同）" : "（未填）"}
              {...valueRange(fieldMode)}
              invalidText={valueError(fieldMode)}
              onChange={(v) => setProbMany(dataLeaves, v)}
              style={fieldStyle}
            />
          </BatchSection>
        </div>
      )}
      <div style={section}>
        <button type="button" onClick={() => setConfirming(true)} style={{ ...smallButton, color: "#B0403A", borderColor: "#B0403A", padding: "5px 8px" }}>
          {"删除选中（" + ids.length + "）"}
        </button>
      </div>
      {confirming && (
        <DeleteConfirmDialog
          title="删除选中节点 ?"
          desc={"删除选中的 " + ids.length + " 个节点及其子树？"}
          confirmLabel="删除"
          onDeleteSubtree={() => {
            setConfirming(false);
            deleteMany(ids);
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}

const fieldStyle: CSSProperties = { border: `1px solid ${palette.line}`, borderRadius: 6, padding: "5px 8px", fontSize: 13, fontFamily: ID_FONT, background: "#fff" };

// ---------------------------------------------------------------------------------------------
// One node

interface NodeFormProps {
  project: Project;
  node: TreeNode;
  path: NodePath;
}

/** Node id → its role in the first spare gate (node order) whose children hold it. */
const spareRoles = labelBlind((project: Project) => {
  const roles = new Map<string, SpareRole>();
  for (const n of Object.values(project.tree.nodes)) {
    if (!isGateNode(n) || n.gate?.type !== "spare") continue;
    const children = n.children ?? [];
    children.forEach((c, i) => {
      if (!roles.has(c) && children.indexOf(c) === i) roles.set(c, { role: i === 0 ? "primary" : "standby", index: i });
    });
  }
  return roles;
});

function NodeForm({ project, node, path }: NodeFormProps) {
  const id = node.id;
  const gate = isGateNode(node);
  const fdep = gate && node.gate?.type === "fdep";
  const dataLeaf = isProbLeaf(node);
  const places = placeCounts(project).get(id) ?? 0;
  const spare = spareRoles(project).get(id) ?? null;
  return (
    <div style={{ display: "flex", flexDirection: "column" }}>
      <Header node={node} fdep={fdep} spare={spare} />
      {places > 1 && (
        <div style={{ margin: "0 12px 10px", padding: "6px 8px", borderRadius: 6, background: "#FCF3DC", color: "#7A5A12", fontSize: 11.5 }}>
          {"此节点在 " + places + " 处共享，编辑会同步到全部"}
        </div>
      )}
      {!fdep && <NameField node={node} />}
      {gate && !fdep && <GateSection node={node} />}
      {fdep && <FdepSections project={project} node={node} />}
      {gate && !fdep && <OrderSection project={project} node={node} />}
      {gate && !fdep && <ConditionSection project={project} node={node} />}
      {dataLeaf && <FailureData project={project} node={node} />}
      {dataLeaf && spare?.role === "standby" && <DormancySection node={node} />}
      {node.kind === "house" && <HouseSection node={node} />}
      {!fdep && (
        <div style={{ ...section, flexDirection: "row" }}>
          <button type="button" className="tovra-ai-btn" style={{ flex: 1, padding: "4px 6px", fontSize: 12 }} onClick={() => requestAiExpansion(id, node.label, "direct")}>
            ✦ 展开一层
          </button>
          <button type="button" className="tovra-ai-btn" style={{ flex: 1, padding: "4px 6px", fontSize: 12 }} onClick={() => requestAiExpansion(id, node.label, "full")}>
            ✦ 整棵子树
          </button>
        </div>
      )}
      <DeleteSection project={project} node={node} path={path} places={places} />
    </div>
  );
}

function Header({ node, fdep, spare }: { node: TreeNode; fdep: boolean; spare: SpareRole | null }) {
  const switchable = node.kind === "basic" || node.kind === "undeveloped";
  return (
    <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 6, padding: "12px 12px 10px" }}>
      <IdEditor nodeId={node.id} variant="panel" />
      {switchable ? (
        <>
          <span style={{ color: palette.ink3 }}>·</span>
          {LEAF_KINDS.map(([kind, text, title]) => (
            <button key={kind} type="button" title={title} data-testid={"leaf-kind-" + kind} aria-pressed={node.kind === kind} style={toggleStyle(node.kind === kind)} onClick={() => setLeafKind(node.id, kind)}>
              {text}
            </button>
          ))}
        </>
      ) : (
        <span style={{ color: palette.ink2, fontSize: 12 }}>{"· " + (fdep ? "功能相关门" : labelOf(panelKindLabels, node.kind))}</span>
      )}
      {spare &&
        (spare.role === "primary" ? (
          <span style={{ borderRadius: 9, padding: "0 7px", fontSize: 11, color: palette.accent, background: "#FBEDF5" }}>主件</span>
        ) : (
          <span style={{ borderRadius: 9, padding: "0 7px", fontSize: 11, color: "#2A6FB0", background: "#EAF3FF" }}>{"备件" + spare.index}</span>
        ))}
    </div>
  );
}

/**
 * The name field's look: of a fixed height and contained (size and layout), so that the new text of
 * each keystroke lays out the field alone and not the whole window around the panel.
 */
const nameFieldStyle: CSSProperties = { ...fieldStyle, fontFamily: "inherit", height: 27, contain: "size layout" };

/** The name field: every edit renames, except while an input method composes. */
function NameField({ node }: { node: TreeNode }) {
  const [text, setText] = useState(node.label);
  const composing = useRef(false);
  useEffect(() => {
    if (!composing.current) setText(node.label);
  }, [node.label]);
  return (
    <div style={section}>
      <span style={caption}>名称</span>
      <input
        aria-label="名称"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          if (!composing.current) rename(node.id, e.target.value);
        }}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={(e) => {
          composing.current = false;
          rename(node.id, e.currentTarget.value);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !composing.current) e.currentTarget.blur();
        }}
        style={nameFieldStyle}
      />
    </div>
  );
}

function GateSection({ node }: { node: TreeNode }) {
  const inputs = (node.children ?? []).filter((c) => c !== conditionOf(node));
  const type = node.gate?.type ?? "and";
  const hasCondition = conditionOf(node) !== undefined;
  const pick = (t: GateType) => {
    if (t === "inhibit") setInhibitGate(node.id);
    else if (t === "vote") setGateType(node.id, { type: "vote", k: node.gate?.k ?? 2 });
    else setGateType(node.id, { type: t });
  };
  return (
    <div style={section}>
      <span style={caption}>下级逻辑门</span>
      <GatePicker value={type} inhibitDisabled={inputs.length > 1} onPick={pick} />
      {hasCondition && (type === "and" || type === "or") && (
        <span style={{ fontSize: 11.5, color: palette.ink2 }}>{"已附条件 → " + (type === "and" ? "条件与门" : "条件或门")}</span>
      )}
      {type === "vote" && <VoteKEditor k={node.gate?.k ?? 2} n={inputs.length} onChange={(k) => setGateType(node.id, { type: "vote", k })} />}
    </div>
  );
}

function labelOrId(project: Project, id: string): string {
  const n = getNode(project, id);
  return n && n.label !== "" ? n.label : id;
}

function FdepSections({ project, node }: { project: Project; node: TreeNode }) {
  const trigger = triggerOf(node);
  const dependents = (node.children ?? []).filter((c) => c !== trigger);
  const openPicker = (mode: "trigger" | "dependent") => useUiStore.getState().openLinkPicker(node.id, mode);
  return (
    <>
      <div style={section}>
        <span style={caption}>触发事件（失效即强制从属失效）</span>
        {trigger !== undefined && (
          <div style={card}>
            <span style={idText}>{trigger}</span>
            <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis" }}>{getNode(project, trigger)?.label}</span>
            <button type="button" aria-label="移除触发事件" style={linkButton} onClick={() => unlinkAt([node.id, trigger])}>
              移除
            </button>
          </div>
        )}
        <div style={{ display: "flex", gap: 4 }}>
          <button type="button" style={{ ...smallButton, flex: 1 }} onClick={() => openPicker("trigger")}>
            引用事件…
          </button>
          <button type="button" style={{ ...smallButton, flex: 1 }} onClick={() => addTriggerEvent(node.id)}>
            基本事件
          </button>
          <button type="button" style={{ ...smallButton, flex: 1 }} onClick={() => addTriggerGate(node.id)}>
            中间事件
          </button>
        </div>
      </div>
      <div style={section}>
        <span style={caption}>从属事件（与此 FDEP 关联的受控事件）</span>
        {dependents.map((d) => (
          <div key={d} style={card}>
            <span style={idText}>{d}</span>
            <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis" }}>{getNode(project, d)?.label}</span>
            <button type="button" aria-label={"移除 " + d} style={linkButton} onClick={() => unlinkAt([node.id, d])}>
              移除
            </button>
          </div>
        ))}
        <button type="button" style={{ ...smallButton, width: "100%" }} onClick={() => openPicker("dependent")}>
          引用事件…
        </button>
      </div>
    </>
  );
}

function OrderSection({ project, node }: { project: Project; node: TreeNode }) {
  const type = node.gate?.type;
  const inputs = (node.children ?? []).filter((c) => c !== conditionOf(node));
  if ((type !== "pand" && type !== "seq" && type !== "spare") || inputs.length === 0) return null;
  const arrow: CSSProperties = { ...smallButton, padding: "0 5px", fontSize: 11 };
  return (
    <div style={section}>
      <span style={caption}>子事件顺序（左→右=失效顺序）</span>
      {inputs.map((c, i) => (
        <div key={c} style={{ display: "flex", alignItems: "center", gap: 6 }}>
          <span style={{ width: 16, height: 16, borderRadius: 8, background: palette.accent, color: "#fff", fontSize: 10, display: "inline-flex", alignItems: "center", justifyContent: "center", flex: "none" }}>
            {i + 1}
          </span>
          <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{labelOrId(project, c)}</span>
          <button type="button" aria-label={c + " 上移"} disabled={i === 0} style={arrow} onClick={() => reorderChild(node.id, c, "up")}>
            ↑
          </button>
          <button type="button" aria-label={c + " 下移"} disabled={i === inputs.length - 1} style={arrow} onClick={() => reorderChild(node.id, c, "down")}>
            ↓
          </button>
        </div>
      ))}
    </div>
  );
}

function ConditionSection({ project, node }: { project: Project; node: TreeNode }) {
  const condition = conditionOf(node);
  return (
    <div style={section}>
      <span style={caption}>条件</span>
      {condition !== undefined ? (
        <div style={card}>
          <span style={idText}>{condition}</span>
          <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis" }}>{getNode(project, condition)?.label}</span>
          <button type="button" style={linkButton} onClick={() => removeCondition(node.id)}>
            移除条件
          </button>
        </div>
      ) : (
        <button
          type="button"
          onClick={() => addCondition(node.id)}
          style={{ border: `1px dashed ${palette.accent}`, color: palette.accent, background: "transparent", borderRadius: 6, padding: "5px 8px", fontSize: 12, cursor: "pointer" }}
        >
          ＋ 添加条件事件
        </button>
      )}
    </div>
  );
}

function FailureData({ project, node }: { project: Project; node: TreeNode }) {
  const mode: ProbMode = node.probMode === "rate" ? "rate" : "fixed";
  const value = mode === "rate" ? node.rate : node.prob;
  const T = project.taskTime;
  const q = effectiveProb(mode, node.prob, node.rate, T);
  let note: string;
  if (mode === "fixed") note = typeof node.prob === "number" ? "固定值" : "填入无量纲概率";
  else if (typeof T !== "number") note = "需先设任务时间 T";
  else if (typeof node.rate !== "number") note = "填入 λ 后按 1−e^(−λT) 折算";
  else note = "指数 · q = 1−e^(−λT)，T=" + T;
  return (
    <div style={section}>
      <span style={caption}>失效数据</span>
      <SegmentedControl<ProbMode> value={mode} options={MODE_OPTIONS} testIdPrefix="prob-mode" onChange={(m) => setProbMode(node.id, m)} />
      <NumberInput
        key={mode}
        aria-label="失效数据值"
        placeholder="（未填）"
        value={value}
        {...valueRange(mode)}
        invalidText={valueError(mode)}
        onChange={(v) => (mode === "rate" ? setRate(node.id, v) : setProb(node.id, v))}
        style={fieldStyle}
      />
      <span style={{ fontSize: 10.5, color: palette.ink3, lineHeight: 1.45 }}>
        {mode === "fixed"
          ? "无量纲概率（按需/单次失效）· 时间无关 · 非指数寿命(Weibull 等)可在此填折算后的 q"
          : "每单位时间失效率 · 指数分布（恒定失效率）· 与任务时间 T 同单位"}
      </span>
      <div style={{ borderTop: `1px solid ${palette.hairline}`, paddingTop: 8, marginTop: 2, display: "flex", flexDirection: "column", gap: 2 }}>
        <span style={caption}>生效概率 q</span>
        <span data-testid="effective-q" style={{ fontSize: 20, color: palette.accent, fontFamily: ID_FONT }}>
          {q === null ? "—" : formatProb(q)}
        </span>
        <span style={{ fontSize: 10.5, color: palette.ink3 }}>{note}</span>
      </div>
    </div>
  );
}

const DORMANCY_OPTIONS = [
  { v: "cold", t: "冷备 0" },
  { v: "warm", t: "温备" },
  { v: "hot", t: "热备 1" },
] as const;

function DormancySection({ node }: { node: TreeNode }) {
  const alpha = node.dormancy ?? 0;
  const current = alpha === 0 ? "cold" : alpha === 1 ? "hot" : "warm";
  return (
    <div style={section}>
      <span style={caption}>休眠因子 α（待命时失效倾向）</span>
      <SegmentedControl
        value={current}
        options={DORMANCY_OPTIONS}
        onChange={(v) => setDormancy(node.id, v === "cold" ? 0 : v === "hot" ? 1 : current === "warm" ? alpha : 0.5)}
      />
      <input type="range" aria-label="休眠因子 α" min={0} max={1} step={0.05} value={alpha} onChange={(e) => setDormancy(node.id, Number(e.target.value))} />
      <div style={{ display: "flex", justifyContent: "space-between", fontSize: 10.5, color: palette.ink3 }}>
        <span>冷 0 · 待命不失效</span>
        <span style={{ color: palette.accent }}>{"α = " + alpha.toFixed(2)}</span>
        <span>热 1 · 同主件率</span>
      </div>
    </div>
  );
}

function HouseSection({ node }: { node: TreeNode }) {
  return (
    <div style={section}>
      <span style={caption}>开关状态</span>
      <div style={{ display: "flex", gap: 6 }}>
        {([true, false] as const).map((state) => (
          <button key={String(state)} type="button" aria-pressed={node.state === state} style={{ ...toggleStyle(node.state === state), flex: 1 }} onClick={() => setHouseState(node.id, state)}>
            {state ? "发生 (1)" : "不发生 (0)"}
          </button>
        ))}
      </div>
      <span style={{ fontSize: 10.5, color: palette.ink3 }}>正常预期事件：置 0 时其所在与门分支不参与计算</span>
    </div>
  );
}

type Confirm = "node" | "everywhere" | null;

function DeleteSection({ project, node, path, places }: NodeFormProps & { places: number }) {
  const [confirm, setConfirm] = useState<Confirm>(null);
  const id = node.id;
  const shared = places > 1;
  const isTop = id === project.tree.topEventId;
  const deletable = isGateNode(node) ? ordinaryChildren(node) : [];
  const disabled = path.length < 2;
  const remove = () => {
    if (!shared && !isTop && deletable.length > 0) setConfirm("node");
    else unlinkAt(path);
  };
  return (
    <div style={{ ...section, paddingBottom: 16 }}>
      <button
        type="button"
        disabled={disabled}
        onClick={remove}
        style={{
          ...smallButton,
          padding: "5px 8px",
          color: disabled ? palette.ink3 : "#B0403A",
          borderColor: disabled ? palette.line : "rgba(176, 64, 58, 0.45)",
          cursor: disabled ? "not-allowed" : "pointer",
        }}
      >
        删除节点
      </button>
      {shared && !isTop && (
        <button type="button" onClick={() => setConfirm("everywhere")} style={{ ...smallButton, padding: "5px 8px", background: "#B0403A", color: "#fff", border: "none" }}>
          {"从所有位置删除（" + places + " 处）"}
        </button>
      )}
      {confirm === "node" && (
        <DeleteConfirmDialog
          title={"删除 " + id + " ?"}
          desc={"「" + (node.label === "" ? id : node.label) + "」有 " + deletable.length + " 个子节点"}
          onDeleteSubtree={() => {
            setConfirm(null);
            deleteNode(id);
          }}
          onKeepChildren={() => {
            setConfirm(null);
            deleteKeepChildren(id);
          }}
          onCancel={() => setConfirm(null)}
        />
      )}
      {confirm === "everywhere" && (
        <DeleteConfirmDialog
          title={"从所有位置删除 " + id + " ?"}
          desc={"此节点在 " + places + " 处共享，将全部删除。"}
          confirmLabel="删除"
          onDeleteSubtree={() => {
            setConfirm(null);
            deleteEverywhere(id);
          }}
          onCancel={() => setConfirm(null)}
        />
      )}
    </div>
  );
}

