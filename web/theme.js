// The page's theme: the system's light or dark (prefers-color-scheme), or
// one the person forces, remembered by the browser. The stylesheet does the
// rest from the root element's data-theme ("light", "dark", or none to
// follow the system). It imports none of the page's modules.
const THEME_KEY = "vestral.theme";
export const THEMES = ["auto", "light", "dark"];

// The stored choice, "auto" when there is none (or no storage).
export function storedTheme() {
  try {
    const value = localStorage.getItem(THEME_KEY);
    return THEMES.includes(value) ? value : "auto";
  } catch {
    return "auto";
  }
}

// Puts a theme on the page and remembers it.
export function applyTheme(theme, remember = true) {
  if (!THEMES.includes(theme)) theme = "auto";
  if (theme === "auto") delete document.documentElement.dataset.theme;
  else document.documentElement.dataset.theme = theme;
  if (!remember) return;
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // not remembered; the choice holds for this visit
  }
}
