INSERT INTO dm.MappingTable VALUES(1024,'T0','disk',10);
INSERT INTO dm.MappingFields VALUES(1024,1,'n','ulong',null);
INSERT INTO dm.MappingFields VALUES(1024,2,'t','string(6)',null);
DROP TABLE dm.T0;
CREATE TABLE dm.T0(
  [n] BIGINT,
  [t] VARCHAR(6)
);

INSERT INTO dm.T0 VALUES(
7,'xy');

