import { Settings } from "lucide-react";
import { NavLink, Navigate, Route, Routes, useLocation } from "react-router";
import { cn } from "../lib/cn";
import { SettingsScreen } from "../screens/settings/SettingsScreen";
import { useJobEvents } from "../stores/useJobEvents";
import { textFor } from "../texts/texts.logic";
import { EDITION, EDITION_TOOLS, STANDALONE, editionTitle } from "./edition";
import { resolveRoute } from "./edition.logic";
import { EditionIcon } from "./EditionIcon";
import { IntentListener } from "./IntentListener";
import { toolEntry } from "./toolCatalogue";

function Header() {
  const onSettings = useLocation().pathname === "/settings";
  const label = textFor("app.settings");
  return (
    <header className="flex h-12 shrink-0 items-center justify-between border-b border-border px-4">
      <div className="flex items-center gap-2">
        <EditionIcon size={24} />
        <span className="font-bold">{editionTitle}</span>
      </div>
      <NavLink
        to="/settings"
        aria-label={label}
        title={label}
        className={cn(
          "flex size-8 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground",
          onSettings && "bg-muted text-foreground",
        )}
      >
        <Settings size={16} aria-hidden="true" />
      </NavLink>
    </header>
  );
}

function ToolNav() {
  return (
    <nav aria-label={textFor("app.toolsNav")} className="w-56 shrink-0 overflow-y-auto border-r border-border bg-muted p-2">
      <ul className="space-y-1">
        {EDITION_TOOLS.map((id) => {
          const Icon = toolEntry(id).icon;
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
  return (
    <div className="flex h-screen flex-col bg-background text-foreground">
      <IntentListener />
      <Header />
      <div className="flex min-h-0 flex-1">
        {!STANDALONE && <ToolNav />}
        <main className="min-w-0 flex-1 overflow-y-auto">
          <Routes>
            {EDITION_TOOLS.map((id) => {
              const Screen = toolEntry(id).screen;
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
