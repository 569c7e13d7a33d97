import { ArrowLeft, Settings } from "lucide-react";
import { useEffect, useLayoutEffect, useState } from "react";
import { Link, NavLink, Navigate, Route, Routes, useLocation, useNavigate } from "react-router";
import { EDITION, EDITION_TOOLS, STANDALONE } from "../base/edition";
import { cn } from "../components/cn";
import { holdUnderPointer } from "../components/pointerAnchor";
import { scrollScreenToTop } from "../components/screenScroll";
import { CrashReporter } from "../features/notices/CrashReporter";
import { ReviewBanner } from "../features/notices/ReviewBanner";
import { UpdateBanner } from "../features/notices/UpdateBanner";
import { WhatsNewBanner } from "../features/notices/WhatsNewBanner";
import { SettingsScreen } from "../features/settings/SettingsScreen";
import { useJobEvents } from "../stores/useJobEvents";
import { editionTitle } from "../texts/editionTitle";
import { fillText, knownText, textFor } from "../texts/texts.logic";
import { backRoute, resolveRoute } from "./routes.logic";
import { EditionIcon } from "./EditionIcon";
import { IntentListener } from "./IntentListener";
import { SCREENS } from "./screens";
import { toolOf } from "./tools";

/** Leaves the settings for `back` when Esc is pressed anywhere on them. */
function useEscapeTo(back: string, active: boolean) {
  const navigate = useNavigate();
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      navigate(back);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [back, active, navigate]);
}

function Header({ back }: { back: string }) {
  const onSettings = useLocation().pathname === "/settings";
  useEscapeTo(back, onSettings);
  const settingsLabel = textFor(onSettings ? "app.closeSettings" : "app.settings");
  const backName = `tools.${back.slice(1)}.name`;
  const backLabel = fillText(textFor("app.backTo"), { name: knownText(backName) ?? backName });
  return (
    <header className="flex h-12 shrink-0 items-center justify-between border-b border-border px-4">
      <div className="flex items-center gap-3">
        {onSettings && (
          <Link
            to={back}
            aria-label={backLabel}
            title={backLabel}
            className="flex items-center gap-1 rounded-md px-2 py-1 text-sm font-medium text-primary transition-colors hover:bg-muted"
            data-testid="settings-back"
          >
            <ArrowLeft size={16} aria-hidden="true" />
            {textFor("app.back")}
          </Link>
        )}
        <Link to={back} className="flex items-center gap-2 rounded-md" data-testid="app-title">
          <EditionIcon size={24} />
          <span className="font-bold">{editionTitle}</span>
        </Link>
      </div>
      {/* The gear opens the settings and, on them, closes them again. */}
      <Link
        to={onSettings ? back : "/settings"}
        aria-label={settingsLabel}
        title={settingsLabel}
        className={cn(
          "flex size-8 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground",
          onSettings && "bg-muted text-foreground",
        )}
        data-testid="settings-toggle"
      >
        <Settings size={16} aria-hidden="true" />
      </Link>
    </header>
  );
}

function ToolNav() {
  return (
    <nav aria-label={textFor("app.toolsNav")} className="w-56 shrink-0 overflow-y-auto border-r border-border bg-muted p-2">
      <ul className="space-y-1">
        {EDITION_TOOLS.map((id) => {
          const Icon = toolOf(id).icon;
          return (
            <li key={id}>
              <NavLink
                to={`/${id}`}
                className={({ isActive }) =>
                  cn(
                    "flex items-center gap-2 rounded-md px-3 py-2 text-sm transition-colors hover:bg-background",
                    isActive && "bg-primary-tint font-bold text-primary",
                  )
                }
              >
                <Icon size={16} aria-hidden="true" />
                {textFor(`tools.${id}.name`)}
              </NavLink>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}

export function AppShell() {
  useJobEvents();
  const { pathname } = useLocation();
  const [lastTool, setLastTool] = useState<string | null>(null);
  useEffect(() => {
    if (pathname !== "/settings") setLastTool(pathname);
  }, [pathname]);
  // A screen opens at its top, not where the one before it was scrolled to.
  useLayoutEffect(scrollScreenToTop, [pathname]);
  useEffect(holdUnderPointer, []);
  return (
    // Only the screen's content scrolls: the header, the notices and the sidebar stay put.
    <div className="flex h-screen flex-col overflow-hidden bg-background text-foreground">
      <IntentListener />
      <Header back={backRoute(lastTool, EDITION)} />
      <UpdateBanner />
      <WhatsNewBanner />
      <CrashReporter />
      <ReviewBanner />
      <div className="flex min-h-0 flex-1">
        {!STANDALONE && <ToolNav />}
        {/* Positioned, so that what a screen places absolutely (the visually hidden
            announcements) is measured and clipped with the screen, not the page. */}
        <main className="relative min-w-0 flex-1 overflow-y-auto [overflow-anchor:none]" data-screen-scroller>
          <Routes>
            {EDITION_TOOLS.map((id) => {
              const Screen = SCREENS[id];
              return <Route key={id} path={`/${id}`} element={<Screen />} />;
            })}
            <Route path="/settings" element={<SettingsScreen />} />
            <Route path="*" element={<Navigate to={resolveRoute(pathname, EDITION)} replace />} />
          </Routes>
        </main>
      </div>
    </div>
  );
}
