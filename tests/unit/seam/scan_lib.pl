# What the source scans of tests/unit/seam share: a file's text made ready to
# scan, the calls found in it, and the report of the places found.
use strict;
use warnings;

# The file's text with its comments blanked (newlines stay, so that line
# numbers hold), and the same with its string and character literals blanked
# too; a literal's quotes stay.
sub scan_texts {
  my ($file) = @_;
  open(my $fh, "<", $file) or die "$file: $!";
  local $/; my $text = <$fh>; close $fh;
  $text =~ s{/\*.*?\*/}{ (my $c = $&) =~ s/[^\n]/ /g; $c }gse;
  $text =~ s{//[^\n]*}{}g;
  my $code = $text;
  $code =~ s{"(?:\\.|[^"\\\n])*"}{ (my $c = $&) =~ s/[^"\n]/ /g; $c }ge;
  $code =~ s{'(?:\\.|[^'\\\n])*'}{''}g;
  return ($text, $code);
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

# Every call free or "::" or "std::" qualified, never a member (".", "->",
# "Class::"), that is no declaration: [name, qualified name, offset, offset
# after its "("] for each whose name wanted accepts.
sub free_calls {
  my ($code, $wanted) = @_;
  my @calls;
  while ($code =~ m{(?<![\w.>:])((?:std::|::)?([A-Za-z_]\w*))(?=\s*\()}g) {
    my ($name, $qualified, $at, $open) = ($2, $1, $-[1], index($code, "(", $+[0]) + 1);
    next if !$wanted->($name) || declared($code, $at);
    push @calls, [$name, $qualified, $at, $open];
  }
  return @calls;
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
