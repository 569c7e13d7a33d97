import { useEffect, useState } from "react";
import type { Job } from "../../bridge/api/jobs";
import { mediaApi } from "../../bridge/api/media";
import { friendlyError } from "../../bridge/errors.logic";
import { isShell } from "../../bridge/api/shell";
import { fillText, textFor } from "../../texts/texts.logic";
import { formatSize, percentSmaller } from "../../tool/toolPage.logic";
import { useShellCall } from "../../tool/useShellCall";
import { validateCompressOptions, type CompressOptions } from "./compress.logic";

// An estimate runs FFprobe and the planner on the native side: ask only once
// the file and the options have stood still this long.
export const ESTIMATE_PAUSE_MS = 300;
const ERROR_CHARS = 60;

type Shown = { text: string } | { error: string };

/** The expected output size beside a listed file. */
export function CompressEstimateLine({ path, options }: { path: string; options: CompressOptions }) {
  const [shown, setShown] = useState<Shown | null>(null);
  const optionsText = JSON.stringify(options);
  const valid = validateCompressOptions(options) === null;

  useEffect(() => {
    if (!isShell || !valid) return;
    let current = true;
    const timer = setTimeout(() => {
      const sent: CompressOptions = JSON.parse(optionsText);
      mediaApi.estimateCompress(path, sent).then(
        (estimate) => {
          if (!current) return;
          const size = formatSize(estimate.estBytes);
          if (estimate.keepsSource) {
            setShown({ text: fillText(textFor("compress.keeps"), { size }) });
            return;
          }
          let text = fillText(textFor("compress.estimate"), { size });
          if (estimate.downscaled) text += ` · ${fillText(textFor("compress.downscaled"), { h: estimate.height })}`;
          setShown({ text });
        },
        (failure: unknown) => {
          if (current) setShown({ error: friendlyError(failure) });
        },
      );
    }, ESTIMATE_PAUSE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [path, optionsText, valid]);

  if (shown === null) return null;
  if ("error" in shown) {
    return (
      <span className="shrink-0 text-xs text-danger" title={shown.error} data-testid="compress-estimate">
        {shown.error.slice(0, ERROR_CHARS)}
      </span>
    );
  }
  return (
    <span className="shrink-0 text-xs tabular-nums text-muted-foreground" data-testid="compress-estimate">
      {shown.text}
    </span>
  );
}

/** The output's size and how much smaller (or larger) it came out. */
export function CompressResultLine({ job }: { job: Job }) {
  const [line, setLine] = useState<string | null>(null);
  const output = job.status.state === "done" ? job.status.outputs[0] : undefined;
  const input = job.inputs[0];
  useShellCall(
    output !== undefined && input !== undefined
      ? () => Promise.all([mediaApi.probeMedia(input), mediaApi.probeMedia(output)])
      : null,
    [input, output],
    ([before, after]) => {
      if (before.size === null || after.size === null) return;
      const pct = percentSmaller(before.size, after.size);
      const key = after.size === before.size ? "compress.kept" : pct >= 0 ? "compress.result" : "compress.larger";
      setLine(fillText(textFor(key), { size: formatSize(after.size), pct: Math.abs(pct) }));
    },
  );
  if (line === null) return null;
  return (
    <span className="tabular-nums" data-testid="compress-result">
      {line}
    </span>
  );
}
