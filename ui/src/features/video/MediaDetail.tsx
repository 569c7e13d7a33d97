import { useState } from "react";
import { mediaApi, type MediaInfo } from "../../bridge/api/media";
import { textFor } from "../../texts/texts.logic";
import { useShellCall } from "../../tool/useShellCall";
import { mediaLine } from "./video.logic";

// Each path is probed once per page load: rows asking for the same path share
// the pending answer, and a file listed again later is not probed again.
const probes = new Map<string, Promise<MediaInfo>>();

function probeOnce(path: string): Promise<MediaInfo> {
  let probe = probes.get(path);
  if (probe === undefined) {
    probe = mediaApi.probeMedia(path);
    probes.set(path, probe);
  }
  return probe;
}

/** The probe line beside a listed file. */
export function MediaDetail({ path }: { path: string }) {
  const [line, setLine] = useState<string | null>(null);
  useShellCall(
    () => probeOnce(path),
    [path],
    (info) => setLine(mediaLine(info)),
    () => setLine(textFor("video.unreadable")),
  );
  if (line === null) return null;
  return (
    <span className="shrink-0 text-xs tabular-nums text-muted-foreground" data-testid="media-detail">
      {line}
    </span>
  );
}
