// The shell's open dialog answers a path, a list of paths or null; each
// picker keeps only the kind of answer it expects.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory: boolean;
  multiple: boolean;
  filters?: DialogFilter[];
}

export function pathsAnswer(answer: unknown): string[] {
  if (typeof answer === "string") return [answer];
  if (Array.isArray(answer) && answer.every((p) => typeof p === "string")) return answer as string[];
  return [];
}

export function pathAnswer(answer: unknown): string | null {
  return typeof answer === "string" ? answer : null;
}

export const IMAGE_FILTER: DialogFilter = { name: "Images", extensions: ["png", "jpg", "jpeg", "webp", "bmp"] };
export const SUBTITLE_FILTER: DialogFilter = { name: "Subtitles", extensions: ["srt", "ass", "ssa", "vtt"] };
