// Put into speedscope's page before its own script by run_viewer.py. It records what the viewer warns of
// while it reads the trace (an event that ends outside its caller, a frame left open), then reads the
// viewer's list of tracks and, for each track whose title is in window.vorlenTracks, the table of its
// Sandwich view, and writes all of it as JSON into a pre element of id vorlen-report.
(function () {
  var seen = [];
  ["warn", "error"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      seen.push(level + ": " + Array.prototype.join.call(arguments, " "));
      original.apply(console, arguments);
    };
  });
  window.addEventListener("error", function (event) {
    seen.push("error: " + event.message);
  });

  function pause(ms) {
    return new Promise(function (done) { setTimeout(done, ms); });
  }

  async function until(what, found) {
    for (var waited = 0; waited < 20000; waited += 50) {
      var value = found();
      if (value) return value;
      await pause(50);
    }
    throw new Error("the viewer shows no " + what + ": " + document.body.innerText.slice(0, 600));
  }

  // The toolbar's title of the track shown: "NAME (3/204)".
  function title() {
    return Array.from(document.querySelectorAll("span")).find(function (span) {
      return span.children.length === 1 && /^\(\d+\/\d+\)$/.test(span.children[0].textContent);
    });
  }

  function tab(name) {
    return Array.from(document.querySelectorAll("div")).find(function (div) {
      return div.children.length === 1 && div.textContent.slice(-name.length) === name;
    });
  }

  function press(element) {
    ["mousedown", "mouseup", "click"].forEach(function (kind) {
      element.dispatchEvent(new MouseEvent(kind, {bubbles: true}));
    });
  }

  // The Sandwich view's rows, each [total, self, name] as the viewer writes them.
  function sandwichRows() {
    var header = Array.from(document.querySelectorAll("th")).find(function (th) {
      return th.textContent === "Symbol Name";
    });
    if (!header) return null;
    var list = header.closest("table").nextElementSibling;
    var rows = Array.from(list.querySelectorAll("tr")).map(function (row) {
      return Array.from(row.querySelectorAll("td")).map(function (cell) { return cell.textContent; });
    });
    if (rows.length > 0) return rows;
    // The rows are laid out when the list learns its height; under Chromium's virtual time that can
    // wait for the next resize.
    window.dispatchEvent(new Event("resize"));
    return null;
  }

  async function probe() {
    var report = {seen: seen, tracks: [], sandwiches: {}};
    try {
      var shown = await until("track", title);
      shown.dispatchEvent(new MouseEvent("mouseover", {bubbles: true}));
      var rows = await until("list of tracks", function () {
        var found = document.querySelectorAll("tr[title]");
        return found.length > 0 ? found : null;
      });
      report.tracks = Array.from(rows).map(function (row) { return row.title; });
      for (var i = 0; i < window.vorlenTracks.length; i++) {
        var track = window.vorlenTracks[i];
        title().dispatchEvent(new MouseEvent("mouseover", {bubbles: true}));
        press(await until("row of " + track, function () {
          return Array.from(document.querySelectorAll("tr[title]")).find(function (row) { return row.title === track; });
        }));
        await until("title " + track, function () { return title().firstChild.textContent.trim() === track; });
        press(tab("Sandwich"));
        report.sandwiches[track] = await until("Sandwich view of " + track, sandwichRows);
        press(tab("Time Order"));
        await until("Time Order view", function () { return !sandwichRows(); });
      }
    } catch (error) {
      report.error = String(error);
    }
    var out = document.createElement("pre");
    out.id = "vorlen-report";
    out.textContent = JSON.stringify(report);
    document.body.appendChild(out);
  }

  window.addEventListener("load", probe);
})();
