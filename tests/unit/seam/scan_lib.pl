# What the source scans of tests/unit/seam share: a file's text made ready to
# scan, the calls found in it, the classes whose scope a place lies in, and
# the report of the places found.
use strict;
use warnings;

# The file's text with its comments blanked, and the same with its string and
# character literals blanked too; a literal's quotes stay. Blanks keep every
# offset and newline, so that an offset of one is an offset of the other and
# line numbers hold. A "//" or "/*" inside a literal starts no comment.
sub scan_texts {
  my ($file) = @_;
  open(my $fh, "<", $file) or die "$file: $!";
  local $/; my $text = <$fh>; close $fh;
  my $literal = qr{"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'};
  $text =~ s{($literal)|/\*.*?\*/|//[^\n]*}{ defined $1 ? $1 : blank($&) }gse;
  (my $code = $text) =~ s{($literal)}{ substr($1, 0, 1) . blank(substr($1, 1, -1)) . substr($1, -1) }ge;
  return ($text, $code);
}

# The text with every character but its newlines made a blank.
sub blank {
  (my $text = $_[0]) =~ s{[^\n]}{ }g;
  return $text;
}

# Whether the name at $at of $code is declared rather than called: a name
# after a type (or a type and "*" or "&"); "&&" is an operator.
sub declared {
  my ($code, $at) = @_;
  return substr($code, 0, $at) =~ /(?:\b([A-Za-z_]\w*)|[^\s>]>)(?:\s+|\s*(?:\*+|(?<!&)&)\s*)$/ &&
    ($1 // "") !~ /^(return|else|do|co_return|co_yield|throw|case|and|or|not|new|delete)$/;
}

# The arguments of the call whose "(" ends just before $at, as texts.
sub call_arguments {
  my ($text, $at) = @_;
  my ($depth, $arg, @args) = (0, "");
  for (my $i = $at; $i < length $text; $i++) {
    my $c = substr($text, $i, 1);
    if ($c =~ /[(\[{]/) { $depth++; }
    elsif ($c =~ /[)\]}]/) {
      if ($depth == 0) { push @args, $arg if $arg =~ /\S/ || @args; return @args; }
      $depth--;
    } elsif ($c eq "," && $depth == 0) { push @args, $arg; $arg = ""; next; }
    $arg .= $c;
  }
  return ();
}

# Whether a call of n arguments fits an arity: "" any, "N" or "LOW-HIGH".
sub arity_fits {
  my ($arity, $n) = @_;
  return 1 if $arity eq "";
  my ($low, $high) = $arity =~ /^(\d+)(?:-(\d+))?$/;
  return $n >= $low && $n <= ($high // $low);
}

# Every call free or qualified with "::", "std::" or "::std::", never a
# member (".", "->", "Class::"), that is no declaration: [name, qualified
# name, offset, offset after its "("] for each whose name wanted accepts.
sub free_calls {
  my ($code, $wanted) = @_;
  my @calls;
  while ($code =~ m{(?<![\w.>:])((?:(?:::)?std::|::)?([A-Za-z_]\w*))(?=\s*\()}g) {
    my ($name, $qualified, $at, $open) = ($2, $1, $-[1], index($code, "(", $+[0]) + 1);
    next if !$wanted->($name) || declared($code, $at);
    push @calls, [$name, $qualified, $at, $open];
  }
  return @calls;
}

# The braced blocks of $code, inner ones first: [offset of "{", offset of
# "}", class, whether the block is the class's own body, its bases]. The
# class is the one the block's head opens ("struct F : G {") or defines a
# member function of out of its body ("int F::run() {"), else "". A name
# called unqualified in a member function is the class's member where the
# class or a base declares one: the language looks in the class before the
# namespace.
sub blocks {
  my ($code) = @_;
  my ($from, @open, @blocks) = (0);
  while ($code =~ m{([{};])}g) {
    my ($brace, $at) = ($1, $-[0]);
    if ($brace eq "{") {
      push @open, [$at, substr($code, $from, $at - $from)];
    } elsif ($brace eq "}" && @open) {
      my ($start, $head) = @{pop @open};
      push @blocks, [$start, $at, head_class($head)];
    }
    $from = $at + 1;
  }
  return sort { $b->[0] <=> $a->[0] } @blocks;
}

# What a block's head says of its class (see blocks): the class, whether
# the head opens its body, and then its bases.
sub head_class {
  my ($head) = @_;
  $head =~ s{^[ \t]*#[^\n]*}{}mg;
  return ("", 0) if $head =~ /\benum\b/;
  if ($head =~ /\b(?:class|struct|union)\s+(\w+)(?:\s+final)?\s*(?::(?!:)(.*))?\z/s) {
    my ($name, $bases) = ($1, $2 // "");
    1 while $bases =~ s/<[^<>]*>//g;
    return ($name, 1, map { /(\w+)\s*\z/ ? $1 : () } split /,/, $bases);
  }
  return ($head =~ /\A[^(=]*?\b(\w+)(?:<[^<>()]*>)?::~?\w+\s*\(/s ? $1 : "", 0);
}

# Adds what the class bodies among blocks of $code declare, its member
# functions and its data, to index: class => {members => {name => 1},
# bases => [class, ...]}.
sub index_classes {
  my ($index, $code, @blocks) = @_;
  for my $b (grep { $_->[3] } @blocks) {
    my ($start, $end, $class, undef, @bases) = @$b;
    my $body = substr($code, $start + 1, $end - $start - 1);
    1 while $body =~ s/\{[^{}]*\}/;/g;
    push @{$index->{$class}{bases}}, @bases;
    while ($body =~ m{(?<![\w.>:~])([A-Za-z_]\w*)\s*[(;=\[]}g) {
      my ($name, $at) = ($1, $-[1]);
      $index->{$class}{members}{$name} = 1 if declared($body, $at);
    }
  }
}

# The class whose scope the place at $at lies in (see blocks), or "".
sub scope_class {
  my ($at, @blocks) = @_;
  for my $b (@blocks) {
    return $b->[2] if $b->[0] < $at && $at < $b->[1] && $b->[2] ne "";
  }
  return "";
}

# Where a variable, a parameter or a data member called $name that $code
# declares is what the name means, [from, to] each: a class's data its
# whole body; a parameter's or a loop's up to the end of the body or the
# statement after its parentheses; any other from its declaration to the
# end of its block (or of the file).
sub variable_scopes {
  my ($code, $name, @blocks) = @_;
  my @scopes;
  while ($code =~ m{(?<![\w.>:~])\Q$name\E\b(?!\s*\()}g) {
    my $at = $-[0];
    next if !declared($code, $at);
    my $paren = enclosing_paren($code, $at);
    if ($paren >= 0) {
      substr($code, $paren) =~ /\A(\((?:[^()]++|(?1))*\))[^{;]*([{;])/ or next;
      my $after = $paren + $-[2];
      my ($body) = grep { $_->[0] == $after } @blocks;
      push @scopes, [$at, $body ? $body->[1] : $after];
      next;
    }
    my ($in) = grep { $_->[0] < $at && $at < $_->[1] } @blocks;
    push @scopes, !$in ? [$at, length $code] : $in->[3] ? [@$in[0, 1]] : [$at, $in->[1]];
  }
  return @scopes;
}

# The offset of the "(" that the place at $at of $code stands within in its
# statement, or -1.
sub enclosing_paren {
  my ($code, $at) = @_;
  my $depth = 0;
  for (my $i = $at - 1; $i >= 0; $i--) {
    my $c = substr($code, $i, 1);
    if ($c eq ")") { $depth++; }
    elsif ($c eq "(") { return $i if $depth-- == 0; }
    elsif ($c =~ /[{};]/ && $depth == 0) { return -1; }
  }
  return -1;
}

# Whether class, or a class it derives from, declares a member name.
sub has_member {
  my ($index, $class, $name, %seen) = @_;
  return 0 if $class eq "" || $seen{$class}++ || !$index->{$class};
  return 1 if $index->{$class}{members}{$name};
  return scalar grep { has_member($index, $_, $name, %seen) } @{$index->{$class}{bases} // []};
}

# Prints "file:line: what" for each hit [offset, what] of a file, in order;
# how many it printed.
sub report {
  my ($file, $code, @hits) = @_;
  (my $name = $file) =~ s{^\./}{};
  for my $h (sort { $a->[0] <=> $b->[0] } @hits) {
    my $line = 1 + (substr($code, 0, $h->[0]) =~ tr/\n//);
    print "$name:$line: $h->[1]\n";
  }
  return scalar @hits;
}

1;
