import { useState } from "react";
import { filesApi } from "../../bridge/api/files";
import type { Job } from "../../bridge/api/jobs";
import { fillText, textFor } from "../../texts/texts.logic";
import { formatSize, percentSmaller } from "../../tool/toolPage.logic";
import { useShellCall } from "../../tool/useShellCall";

/** The size line of a finished compression: how much smaller the output is than its input. */
export function PdfCompressResult({ job }: { job: Job }) {
  const [sizes, setSizes] = useState<[number, number] | null>(null);
  const output = job.status.state === "done" ? job.status.outputs[0] : undefined;
  const input = job.inputs[0];
  const compressed = (job.options as { op?: unknown } | null)?.op === "compress";
  useShellCall(
    output === undefined || input === undefined || !compressed
      ? null
      : () => Promise.all([filesApi.fileSize(input), filesApi.fileSize(output)]),
    [input, output, compressed],
    setSizes,
  );
  if (sizes === null) return null;
  const [before, after] = sizes;
  const pct = percentSmaller(before, after);
  const line = fillText(textFor(pct > 0 ? "pdf.saved" : "pdf.notSmaller"), { size: formatSize(after), pct });
  return (
    <span className="text-xs text-muted-foreground" data-testid="compress-result">
      {line}
    </span>
  );
}
