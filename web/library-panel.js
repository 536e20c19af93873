// The Library tab: the games kept in the browser, newest first, each with
// its date, players and level, result, whether it was reviewed, and Open
// and Delete buttons.
import { deleteGame, listGames, openGame } from "./library.js";
import { $ } from "./view.js";

// A cell of a row.
function cell(tr, text) {
  tr.appendChild(Object.assign(document.createElement("td"), { textContent: text }));
}

// "2027-01-05 03:40": an entry's date, local time.
function dateText(iso) {
  const d = new Date(iso);
  const pad = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// Draws the list again; `opened` is called after a game was opened.
export async function renderLibrary(opened) {
  const games = await listGames();
  const body = document.querySelector("#library tbody");
  body.textContent = "";
  $("library-empty").hidden = games.length > 0;
  for (const g of games) {
    const tr = document.createElement("tr");
    tr.dataset.id = String(g.id);
    cell(tr, dateText(g.date));
    // The engine's name as a player carries its level already.
    const players = `${g.white} – ${g.black}`;
    const level = g.level && !players.includes("level") ? ` (level ${g.level.number})` : "";
    cell(tr, players + level);
    cell(tr, g.inProgress ? "in progress" : g.result);
    cell(tr, g.reviewed ? "reviewed" : "");
    const td = document.createElement("td");
    const open = Object.assign(document.createElement("button"), { textContent: "Open", className: "library-open" });
    open.addEventListener("click", async () => {
      if (await openGame(g.id)) opened();
    });
    const remove = Object.assign(document.createElement("button"), { textContent: "Delete", className: "library-delete" });
    remove.addEventListener("click", () => deleteGame(g.id));
    td.append(open, " ", remove);
    tr.appendChild(td);
    body.appendChild(tr);
  }
}
