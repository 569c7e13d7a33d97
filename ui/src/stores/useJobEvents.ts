import { useEffect } from "react";
import { isShell, nativeApi, subscribeJobEvents } from "../bridge/nativeApi";
import { isNewSuccess } from "./jobs.logic";
import { useJobsStore } from "./jobs";
import { useSettingsStore } from "./settings";

/** Mirrors the native job registry while the main window's shell lives. */
export function useJobEvents(): void {
  useEffect(() => {
    if (!isShell) return;
    let alive = true;
    let unlisten: (() => void) | null = null;
    const jobs = useJobsStore.getState();
    subscribeJobEvents({
      progress: (id, progress) => jobs.applyProgress(id, progress),
      status: (id, status) => {
        if (isNewSuccess(useJobsStore.getState().jobs, id, status)) useSettingsStore.getState().countSuccess();
        jobs.applyStatus(id, status);
      },
    }).then((off) => {
      if (!alive) {
        off();
        return;
      }
      unlisten = off;
      // Only now: an answer taken before the listeners existed could miss
      // events, and the merge rule keeps late answers from moving jobs back.
      nativeApi.listJobs().then(
        (listed) => {
          if (alive) useJobsStore.getState().sync(listed);
        },
        () => {},
      );
    });
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);
}
