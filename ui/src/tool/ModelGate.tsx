import { useCallback, useEffect, useState } from "react";
import { modelsApi, onModelProgress, type ModelId, type ModelStatus } from "../bridge/api/models";
import { friendlyError } from "../bridge/errors.logic";
import { isShell } from "../bridge/transport";
import { Button, ProgressBar } from "../components/controls";
import { fillText, textFor } from "../texts/texts.logic";
import { formatSize, isCancelText, modelHintKey, percentOf } from "./toolPage.logic";
import { useShellCall } from "./useShellCall";

/** The model's status (null while unknown) and a way to ask again. */
export function useModelStatus(id: ModelId): [ModelStatus | null, () => void] {
  const [status, setStatus] = useState<ModelStatus | null>(null);
  const [round, setRound] = useState(0);
  useShellCall(
    modelsApi.modelStatus,
    [id, round],
    (list) => setStatus(list.find((entry) => entry.id === id) ?? null),
    () => setStatus(null),
  );
  return [status, useCallback(() => setRound((n) => n + 1), [])];
}

interface Progress {
  done: number;
  total: number;
}

/** Offers a missing model's download; never stands in the way of Start. */
export function ModelGate({ id, onReady }: { id: ModelId; onReady?: () => void }) {
  const [status, refresh] = useModelStatus(id);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!isShell) return;
    return onModelProgress((p) => {
      if (p.id === id) setProgress({ done: p.done, total: p.total });
    });
  }, [id]);

  if (status === null || status.installed) return null;

  const download = async () => {
    setError(null);
    setProgress({ done: 0, total: status.bytes });
    try {
      await modelsApi.downloadModel(id);
      refresh();
      onReady?.();
    } catch (failure) {
      if (!isCancelText(failure)) setError(friendlyError(failure));
    } finally {
      setProgress(null);
    }
  };

  return (
    <div className="space-y-2 rounded-lg bg-muted p-3 text-sm">
      {progress ? (
        <>
          <p>
            {fillText(textFor("ai.downloading"), { done: formatSize(progress.done), total: formatSize(progress.total) })}
          </p>
          <ProgressBar value={percentOf(progress.done, progress.total) / 100} label={textFor("ai.downloading")} />
          <Button variant="outline" onClick={() => void modelsApi.cancelModelDownload().catch(() => {})}>
            {textFor("ai.cancel")}
          </Button>
        </>
      ) : (
        <>
          <Button onClick={download}>{fillText(textFor("ai.download"), { size: formatSize(status.bytes) })}</Button>
          <p className="text-muted-foreground">{textFor(modelHintKey(id))}</p>
        </>
      )}
      {error && <p className="text-danger">{error}</p>}
    </div>
  );
}
