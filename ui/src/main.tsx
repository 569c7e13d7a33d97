import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { windowLabel } from "./bridge/api/shell";
import { WindowView } from "./windows/WindowView";
import { rootClassesForLabel, viewForLabel } from "./windows/windows.logic";
// Loaded before the first drawing so the stored settings are in place.
import "./stores/settings";
import { initTheme } from "./stores/theme";
import "./styles/index.css";

initTheme();
const label = windowLabel();
document.documentElement.classList.add(...rootClassesForLabel(label));

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <WindowView view={viewForLabel(label)} />
    </StrictMode>,
  );
}
