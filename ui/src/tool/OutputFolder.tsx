import { FolderOpen } from "lucide-react";
import { useState } from "react";
import { filesApi } from "../bridge/api/files";
import { pickers } from "../bridge/pickers";
import { Button } from "../components/controls";
import { useSettingsStore } from "../stores/settings";
import { textFor } from "../texts/texts.logic";
import { useShellCall } from "./useShellCall";

/** The folder outputs go to: the chosen one, else the native default once it answers. */
export function useOutputDir(): string | null {
  const stored = useSettingsStore((s) => s.outputDir);
  const [fallback, setFallback] = useState<string | null>(null);
  const needed = stored === null;
  useShellCall(needed ? filesApi.defaultOutputDir : null, [needed], setFallback);
  return stored ?? fallback;
}

/** Shows the folder `useOutputDir` answered, with a way to choose another. */
export function OutputFolderRow({ folder }: { folder: string | null }) {
  const setOutputDir = useSettingsStore((s) => s.setOutputDir);
  const change = async () => {
    const chosen = await pickers.pickFolder().catch(() => null);
    if (chosen) setOutputDir(chosen);
  };
  return (
    <div className="flex items-center gap-3 text-sm" data-testid="output-folder">
      <span className="shrink-0 text-muted-foreground">{textFor("output.label")}</span>
      <span className="min-w-0 flex-1 truncate font-mono text-xs" title={folder ?? undefined} data-testid="output-folder-path">
        {folder ?? "…"}
      </span>
      <Button variant="outline" onClick={change}>
        <FolderOpen size={16} aria-hidden="true" />
        {textFor("output.change")}
      </Button>
    </div>
  );
}
