// What the widget library (i386, GTK 2) and its web helper (the machine's own architecture,
// GTK 3 and WebKitGTK) say to each other: GDBus peer to peer over a socket pair the library
// makes when it starts the helper. The library calls the helper's methods; the helper answers
// each at once and reports what its engine does as signals. Questions the engine must have
// answered before it goes on (follow a link? where is the new window?) are signals with a
// ticket, answered by the library through Answer / AnswerNewWindow.
//
// Compiled into both programs: plain C strings and numbers only.
#pragma once

namespace mozembed::wire {

constexpr const char* kObjectPath = "/org/standin/MozEmbed";
constexpr const char* kInterface = "org.standin.MozEmbed";

// The helper's fd of the socket pair, given on its command line as "--fd=N".
constexpr const char* kFdOption = "--fd=";

// Every method call of the library waits at most this long for its answer; a helper that
// does not answer in time is taken for hung and killed.
constexpr int kReplyTimeoutMs = 5000;
// A question the library does not answer in time is answered "no" by the helper: the link is
// not followed, the new window not opened.
constexpr unsigned kDecisionTimeoutMs = 10000;

// Click moves the pointer to (x, y) of the view and clicks there that many times in a row (a
// double click, a triple click); 0 only moves it.

// RunScript answers a string result as the string itself, any other value as JSON, and a
// script that failed with its error message (ok false).

// Progress is reported in percent of the engine's estimate for the whole page.
constexpr int kProgressMax = 100;

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.standin.MozEmbed">
    <method name="CreateView"><arg direction="in" type="u" name="view"/></method>
    <method name="DestroyView"><arg direction="in" type="u" name="view"/></method>
    <method name="Embed"><arg direction="in" type="u" name="view"/><arg direction="in" type="t" name="socket"/></method>
    <method name="LoadUri"><arg direction="in" type="u" name="view"/><arg direction="in" type="s" name="uri"/></method>
    <method name="LoadBytes">
      <arg direction="in" type="u" name="view"/><arg direction="in" type="ay" name="bytes"/>
      <arg direction="in" type="s" name="mime"/><arg direction="in" type="s" name="base"/>
    </method>
    <method name="Stop"><arg direction="in" type="u" name="view"/></method>
    <method name="GoBack"><arg direction="in" type="u" name="view"/></method>
    <method name="GoForward"><arg direction="in" type="u" name="view"/></method>
    <method name="Answer"><arg direction="in" type="u" name="ticket"/><arg direction="in" type="b" name="refuse"/></method>
    <method name="AnswerNewWindow">
      <arg direction="in" type="u" name="ticket"/><arg direction="in" type="u" name="view"/>
    </method>
    <method name="RunScript">
      <arg direction="in" type="u" name="view"/><arg direction="in" type="s" name="script"/>
      <arg direction="out" type="b" name="ok"/><arg direction="out" type="s" name="result"/>
    </method>
    <method name="Click">
      <arg direction="in" type="u" name="view"/><arg direction="in" type="i" name="x"/><arg direction="in" type="i" name="y"/>
      <arg direction="in" type="i" name="clicks"/>
    </method>
    <method name="Snapshot">
      <arg direction="in" type="u" name="view"/><arg direction="in" type="s" name="png"/>
      <arg direction="out" type="b" name="ok"/>
    </method>
    <method name="TrustAuthority"><arg direction="in" type="s" name="pem"/><arg direction="out" type="b" name="ok"/></method>
    <method name="SetDecisionTimeout"><arg direction="in" type="u" name="ms"/></method>
    <method name="ClearData"/>
    <method name="CountViews"><arg direction="out" type="u" name="views"/></method>
    <signal name="LoadStarted"><arg type="u" name="view"/></signal>
    <signal name="Location"><arg type="u" name="view"/><arg type="s" name="uri"/></signal>
    <signal name="Title"><arg type="u" name="view"/><arg type="b" name="has"/><arg type="s" name="title"/></signal>
    <signal name="Progress"><arg type="u" name="view"/><arg type="i" name="cur"/><arg type="i" name="max"/></signal>
    <signal name="History"><arg type="u" name="view"/><arg type="as" name="uris"/><arg type="i" name="index"/></signal>
    <signal name="LoadFinished"><arg type="u" name="view"/></signal>
    <signal name="LinkMessage"><arg type="u" name="view"/><arg type="s" name="uri"/></signal>
    <signal name="OpenUri"><arg type="u" name="view"/><arg type="u" name="ticket"/><arg type="s" name="uri"/></signal>
    <signal name="NewWindow"><arg type="u" name="view"/><arg type="u" name="ticket"/><arg type="u" name="mask"/></signal>
    <signal name="Visibility"><arg type="u" name="view"/><arg type="b" name="visible"/></signal>
    <signal name="Crashed"><arg type="u" name="view"/></signal>
  </interface>
</node>)xml";

}  // namespace mozembed::wire
