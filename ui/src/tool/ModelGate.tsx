import { useCallback, useEffect, useState } from "react";
import { modelsApi, onModelProgress, type ModelId, type ModelStatus } from "../bridge/api/models";
import { isShell } from "../bridge/api/shell";
import { Button, ProgressBar } from "../components/controls";
import { fillText, textFor } from "../texts/texts.logic";
import { type DownloadFailure, modelDownloadFailure } from "./modelDownload.logic";
import { downloadedOfTotal, formatSize, modelHintKey, percentOf } from "./toolPage.logic";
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

/** Offers a missing model's download, and again after a failure; never stands in the way of Start. */
export function ModelGate({ id, onReady }: { id: ModelId; onReady?: () => void }) {
  const [status, refresh] = useModelStatus(id);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<DownloadFailure | null>(null);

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
      setError(modelDownloadFailure(failure));
    } finally {
      setProgress(null);
    }
  };

  return (
    <div className="space-y-2 rounded-lg bg-muted p-3 text-sm" data-testid="model-gate">
      {progress ? (
        <div className="space-y-2" data-testid="model-progress">
          <p>{fillText(textFor("ai.downloading"), downloadedOfTotal(progress.done, progress.total))}</p>
          <ProgressBar value={percentOf(progress.done, progress.total) / 100} label={textFor("ai.downloading")} />
          <Button variant="outline" onClick={() => void modelsApi.cancelModelDownload().catch(() => {})}>
            {textFor("ai.cancel")}
          </Button>
        </div>
      ) : error ? (
        <div className="space-y-2">
          <p role="alert" className="text-danger" data-testid="model-error">
            {error.text}
          </p>
          {error.details !== null && (
            <details className="text-xs">
              <summary className="cursor-pointer text-muted-foreground">{textFor("jobs.details")}</summary>
              <pre className="mt-1 max-h-40 select-text overflow-auto whitespace-pre-wrap break-words rounded bg-background p-2 font-mono">
                {error.details}
              </pre>
            </details>
          )}
          <Button onClick={download}>{textFor("ai.retry")}</Button>
        </div>
      ) : (
        <>
          <Button onClick={download}>{fillText(textFor("ai.download"), { size: formatSize(status.bytes) })}</Button>
          <p className="text-muted-foreground">{textFor(modelHintKey(id))}</p>
        </>
      )}
    </div>
  );
}
