import { useEffect, useReducer, useRef, type Dispatch } from "react";
import { emptyHistory, historyReducer, type AnnotateHistory, type HistoryAction } from "./history.logic";

/** The editor's shapes with their undo history, and the crop beside it. */
export function useAnnotateHistory(): [AnnotateHistory, Dispatch<HistoryAction>] {
  return useReducer(historyReducer, emptyHistory);
}

/** Ctrl+Z undoes, Ctrl+Y redoes and Ctrl+S runs the latest `save` (the Meta key serves as Ctrl). */
export function useEditorKeys(dispatch: Dispatch<HistoryAction>, save: () => void): void {
  const latestSave = useRef(save);
  latestSave.current = save;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      const key = e.key;
      if (key === "z") {
        e.preventDefault();
        dispatch({ type: "undo" });
      } else if (key === "y") {
        e.preventDefault();
        dispatch({ type: "redo" });
      } else if (key === "s") {
        e.preventDefault();
        latestSave.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [dispatch]);
}
