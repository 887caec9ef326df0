// The node picker over the canvas while the interface store asks for one: a pick references the
// node under the gate (as its trigger in trigger mode), then the picker closes.
import { linkAsTrigger, link, useActiveDoc, useUiStore } from "../store";
import { NodePicker } from "../widgets";

export function LinkPickerHost() {
  const picker = useUiStore((s) => s.linkPicker);
  const project = useActiveDoc((d) => d?.project);
  if (!picker || !project) return null;
  const close = () => useUiStore.getState().closeLinkPicker();
  return (
    <NodePicker
      project={project}
      parentId={picker.id}
      onClose={close}
      onPick={(id) => {
        if (picker.mode === "trigger") linkAsTrigger(picker.id, id);
        else link(picker.id, id);
        close();
      }}
    />
  );
}
