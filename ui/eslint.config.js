import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import path from "node:path";
import { fileURLToPath } from "node:url";
import tseslint from "typescript-eslint";

const here = path.dirname(fileURLToPath(import.meta.url));
const SRC = path.join(here, "src");

// The layers of src/, as the README's layout lists them. A feature is one
// folder under features/ and stands beside the others: what two features
// share lives in shared/ or components/. The folders below the features know
// nothing of screens, and the features nothing of the frame (app/) that shows
// them.
const LOWER = new Set(["shared", "tool", "components", "stores", "bridge", "texts"]);
// The ground floor: the tool ids and the editions, which every layer reads and
// which read nothing of src/.
const GROUND = "base";
// Only the bridge reaches the native side; everything else calls bridge/api/.
const NATIVE_CHANNEL = new Set(["bridge/call", "bridge/transport"]);

/** "features/<name>" for a feature, else the top folder ("bridge", "app", ...) or the file at the top. */
function zoneOf(relative) {
  const parts = relative.split("/");
  return parts[0] === "features" && parts.length > 2 ? `features/${parts[1]}` : parts[0];
}

/** Why `from` may not import `to` (both relative to src/, without extension), or null when it may. */
function layerBreach(from, to) {
  const fromZone = zoneOf(from);
  const toZone = zoneOf(to);
  if (fromZone === toZone) return null;
  if (NATIVE_CHANNEL.has(to)) {
    return `only bridge/ may import ${to}: call the native side through bridge/api/`;
  }
  if (fromZone === GROUND) {
    return `${GROUND}/ is the lowest layer and may not import ${to}`;
  }
  if (fromZone.startsWith("features/") && toZone.startsWith("features/")) {
    return `${fromZone} may not import ${toZone}: move what both need into shared/ or components/`;
  }
  if (fromZone.startsWith("features/") && toZone === "app") {
    return `${fromZone} is below app/ and may not import ${to}: move what both need below the features`;
  }
  const upward = toZone === "app" || toZone.startsWith("features/");
  if (LOWER.has(fromZone) && upward) {
    // The catalogue gathers every part's texts, and only those.
    if (from === "texts/catalogue" && path.posix.basename(to) === "texts") return null;
    return `${fromZone}/ is below features/ and app/ and may not import ${to}`;
  }
  return null;
}

const layersPlugin = {
  rules: {
    imports: {
      meta: {
        type: "problem",
        docs: { description: "Keeps each import of src/ inside the layers the README lists." },
        schema: [],
      },
      create(context) {
        const file = context.filename;
        if (!file.startsWith(SRC + path.sep)) return {};
        const from = path.relative(SRC, file).split(path.sep).join("/").replace(/\.[^/.]+$/, "");
        const check = (source) => {
          if (typeof source?.value !== "string" || !source.value.startsWith(".")) return;
          const target = path.resolve(path.dirname(file), source.value);
          const to = path.relative(SRC, target).split(path.sep).join("/").replace(/\.(tsx?|jsx?)$/, "");
          const breach = layerBreach(from, to);
          if (breach) context.report({ node: source, message: breach });
        };
        return {
          ImportDeclaration: (node) => check(node.source),
          ExportNamedDeclaration: (node) => check(node.source),
          ExportAllDeclaration: (node) => check(node.source),
          ImportExpression: (node) => check(node.source),
        };
      },
    },
  },
};

export default defineConfig(
  globalIgnores(["dist", "dist-suite", "node_modules"]),
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, layers: layersPlugin },
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: here },
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      // A missing dependency is a stale value on screen; left as a warning it
      // would be ignored, so it fails the lint.
      "react-hooks/exhaustive-deps": "error",
      "layers/imports": "error",
      // A switch over a union names every member, even beside a default, so a
      // new member is an error wherever it is not handled.
      "@typescript-eslint/switch-exhaustiveness-check": ["error", { considerDefaultExhaustiveForUnions: false }],
    },
  },
);
