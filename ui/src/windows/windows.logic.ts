// Every window shows this same page; its label decides what the page draws there.

export type View =
  | { kind: "shell" }
  | { kind: "overlay"; index: number }
  | { kind: "preview" }
  | { kind: "recbar" }
  | { kind: "cursorRing" };

export function viewForLabel(label: string): View {
  if (label.startsWith("overlay-")) return { kind: "overlay", index: Number(label.slice("overlay-".length)) };
  if (label === "preview") return { kind: "preview" };
  if (label === "recbar") return { kind: "recbar" };
  if (label === "cursor-ring") return { kind: "cursorRing" };
  return { kind: "shell" };
}

/** Classes the root element carries so the stylesheet can strip capture windows bare. */
export function rootClassesForLabel(label: string): string[] {
  if (label === "main") return [];
  return label === "cursor-ring" ? ["capture-window", "transparent-window"] : ["capture-window"];
}
